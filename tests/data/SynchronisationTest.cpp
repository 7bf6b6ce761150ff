#include "data/Synchronisation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/DocumentFiles.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "data/TextFormats.h"
#include "data/WebService.h"
#include "tests/data/LocalStoreFixture.h"
#include "tests/support/LoopbackService.h"

namespace quillmere::data {
namespace {

using Loopback = quillmere::testing::LoopbackService;
using Step = Synchronisation::Step;
using SynchronisationTest = testing::LocalStoreFixture;

// Long lists take a while to store: the caller's hook keeps running while they are stored, after
// both requests, so that a window stays painted through the whole run.
TEST_F(SynchronisationTest, TheHookRunsWhileLongListsAreStored) {
    Loopback service;
    const std::string savedAddress = WebService::SyncAddress();
    WebService::SetSyncAddress(service.Address());
    const std::uint32_t every = TextFormats::ImportProgressInterval;
    std::string catalog = "head\nhead\n";
    for (std::uint32_t row = 0; row < 3 * every; ++row)
        catalog += "0;C" + std::to_string(row) + ";n;t;4;e;k;s\n\n";
    std::string lookup = "questions\nshort\n";
    for (int line = 2; line < 73; ++line) lookup += "filler\n";
    for (std::uint32_t line = 0; line < 2 * every; ++line) lookup += "question\n";
    service.SetListFile(std::string(ListImport::CatalogListFile), catalog);
    service.SetListFile(std::string(ListImport::LookupListFile),
                        lookup + std::string(ListImport::ListEndMarker) + "\n");

    std::vector<Step> steps;
    std::map<Step, int> hookRuns;
    const SyncOutcome outcome = Synchronisation::Run(
        AppSettings(), {[&steps](Step step) { steps.push_back(step); }, [&] { ++hookRuns[steps.back()]; }});
    WebService::SetSyncAddress(savedAddress);

    EXPECT_THAT(steps,
                ::testing::ElementsAre(Step::Upload, Step::CatalogList, Step::LookupList, Step::Imports));
    EXPECT_EQ(outcome.CatalogList.What, SyncStepEnd::Kind::Done);
    EXPECT_EQ(outcome.LookupList.What, SyncStepEnd::Kind::Done);
    EXPECT_EQ(LocalStore::LoadCatalogItems().size(), 3 * every);
    EXPECT_EQ(LocalStore::LoadLookupItems().size(), 2 * every);
    EXPECT_GE(hookRuns[Step::Imports], 5);
}

// A service sets the list files of a run and is the one the run talks to, for as long as it lives.
class SynchronisationRunTest : public testing::LocalStoreFixture {
  protected:
    void SetUp() override {
        LocalStoreFixture::SetUp();
        savedAddress_ = WebService::SyncAddress();
        savedLimits_ = WebService::Limits();
        WebService::SetSyncAddress(service_.Address());
        WebService::SetLimits(WebLimits{});
    }
    void TearDown() override {
        WebService::SetSyncAddress(savedAddress_);
        WebService::SetLimits(savedLimits_);
        LocalStoreFixture::TearDown();
    }

    static std::string Catalog(int items) {
        std::string text = "catalogue\nversion 2\n";
        for (int item = 0; item < items; ++item) text += "0;C" + std::to_string(item) + ";Item;Title;x;e;k;s\n\n";
        return text;
    }

    Loopback service_;
    std::string savedAddress_;
    WebLimits savedLimits_;
};

// A service that keeps each exchange alive with a byte now and then holds the run no longer than the
// run's limit, whatever each exchange's own limit: each exchange gets what the ones before it left,
// and one that finds nothing left is not started at all.
TEST_F(SynchronisationRunTest, TheExchangesTogetherTakeNoLongerThanTheRunsLimit) {
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    using Kind = SyncStepEnd::Kind;
    service_.SetListFile(std::string(ListImport::CatalogListFile), Catalog(40));
    service_.SetListFile(std::string(ListImport::LookupListFile), Catalog(40));
    service_.AnswerWith(Loopback::Kind::ListRequest, Loopback::Answer::Trickle);
    service_.SetDelay(milliseconds(100));  // a piece every 100 ms: never still for the stall limit
    const struct {
        const char* Name;
        milliseconds Run;
        Kind Lookup;
        std::size_t Requests;
    } cases[] = {
        {"the lookup list gets what the catalogue left", milliseconds(2500), Kind::ExchangeFailed, 3},
        {"nothing is left for the lookup list", milliseconds(1500), Kind::OutOfTime, 2},
    };
    std::size_t requestsBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WebLimits limits;
        limits.ExchangeTimeOut = milliseconds(2000);  // each exchange alone may take longer
        limits.RunTimeOut = c.Run;
        WebService::SetLimits(limits);
        const Clock::time_point start = Clock::now();
        const SyncOutcome outcome = Synchronisation::Run(AppSettings(), {});
        const milliseconds took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);

        EXPECT_EQ(outcome.Upload.What, Kind::Done);
        EXPECT_EQ(outcome.CatalogList.What, Kind::ExchangeFailed);
        EXPECT_EQ(outcome.CatalogList.Outcome.Status, PostStatus::TimedOut);
        EXPECT_EQ(outcome.LookupList.What, c.Lookup);
        if (c.Lookup == Kind::ExchangeFailed) {
            EXPECT_EQ(outcome.LookupList.Outcome.Status, PostStatus::TimedOut);
        }
        EXPECT_GE(took, c.Run - milliseconds(100));
        EXPECT_LT(took, c.Run + milliseconds(700));
        EXPECT_EQ(service_.Requests().size() - requestsBefore, c.Requests);
        requestsBefore = service_.Requests().size();
        EXPECT_TRUE(LocalStore::LoadCatalogItems().empty());  // nothing came whole
    }
}

// A run given up while an exchange waits ends that exchange at once and starts no other; a hook that
// throws gives nothing up.
TEST_F(SynchronisationRunTest, ARunGivenUpEndsItsExchangeAtOnceAndStartsNoOther) {
    using Kind = SyncStepEnd::Kind;
    service_.AnswerAllWith(Loopback::Answer::Delay);
    service_.SetDelay(std::chrono::seconds(30));
    std::atomic<bool> asked{false};
    service_.SetRequestObserver([&] { asked = true; });
    const auto start = std::chrono::steady_clock::now();
    const SyncOutcome outcome = Synchronisation::Run(AppSettings(), {{}, {}, [&] { return asked.load(); }});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(outcome.Upload.What, Kind::ExchangeFailed);
    EXPECT_EQ(outcome.Upload.Outcome.Status, PostStatus::GivenUp);
    EXPECT_EQ(outcome.CatalogList.What, Kind::GivenUp);
    EXPECT_EQ(outcome.LookupList.What, Kind::GivenUp);
    EXPECT_EQ(service_.Requests().size(), 1U);

    service_.AnswerAllWith(Loopback::Answer::Normal);
    const SyncOutcome thrown =
        Synchronisation::Run(AppSettings(), {{}, {}, []() -> bool { throw std::runtime_error("hook"); }});
    EXPECT_EQ(thrown.Upload.What, Kind::Done);
    EXPECT_EQ(thrown.CatalogList.What, Kind::Unchanged);
    EXPECT_EQ(thrown.LookupList.What, Kind::Unchanged);
}

// A list that its table took but whose file cannot take the old one's place (the rename fails) is
// not told as updated: its table holds the new list, its old file stays.
TEST_F(SynchronisationRunTest, AListStoredWhoseFileCannotBePutInPlaceIsToldSo) {
    namespace fs = std::filesystem;
    service_.SetListFile(std::string(ListImport::CatalogListFile), Catalog(2));
    // A folder in the list file's place: the new file is written beside it, but no rename replaces it.
    const fs::path lists = fs::path(DocumentFiles::PathOf(ListImport::ListFolderName, "x")).parent_path();
    fs::create_directories(lists / std::string(ListImport::CatalogListFile) / "inside");

    const SyncOutcome outcome = Synchronisation::Run(AppSettings(), {});

    EXPECT_EQ(outcome.CatalogList.What, SyncStepEnd::Kind::FileNotSaved);
    EXPECT_EQ(LocalStore::LoadCatalogItems().size(), 2U);
    EXPECT_TRUE(fs::is_directory(lists / std::string(ListImport::CatalogListFile) / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(lists), fs::directory_iterator()), 1);  // nothing left over
}

}  // namespace
}  // namespace quillmere::data
