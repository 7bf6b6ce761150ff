#include "data/Synchronisation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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

}  // namespace
}  // namespace quillmere::data
