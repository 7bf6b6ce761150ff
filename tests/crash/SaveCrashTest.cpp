// A process that saves days of entries is killed (SIGKILL) at random moments, again and again, and
// after every kill the database file must be sound and every day must hold exactly the entries of
// one save of it: the last save that finished, or the one that was under way. Never a mix, never a
// save lost, never a day of a save that covered two days saved without the other.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "data/EntryRecord.h"
#include "data/LocalStore.h"
#include "mapping/RecordDatabase.h"
#include "tests/support/TempFolder.h"

namespace quillmere::data {
namespace {

using Generation = std::uint64_t;

constexpr int DayCount = 6;
constexpr int Kills = 60;
// The saves the child has begun before the kill comes, at most, and the most time after that.
constexpr int MostSavesBeforeKill = 3;
constexpr std::chrono::microseconds LongestDelayBeforeKill{20'000};
// Every wait is bounded, so that a stuck child fails the test instead of hanging it.
constexpr int ReportWaitMilliseconds = 20'000;
constexpr std::chrono::seconds WholeRunLimit{150};

std::string DayKey(int day) { return fmt::format("202403{:02}", day + 1); }

// The days a save covers: one, or (every third save, as a page kept open past midnight does) two.
std::vector<int> DaysOf(Generation generation) {
    const int first = static_cast<int>(generation % DayCount);
    if (generation % 3 == 0) return {first, (first + 1) % DayCount};
    return {first};
}

// The entries a save stores for one of its days: none to four, each naming the save.
std::vector<EntryRecord> EntriesOf(std::optional<Generation> generation, int day) {
    std::vector<EntryRecord> entries;
    if (!generation) return entries;
    const int count = static_cast<int>((*generation + static_cast<Generation>(day)) % 5);
    for (int i = 0; i < count; ++i) {
        EntryRecord entry;
        entry.ItemName = fmt::format("item {}", *generation);
        entry.ItemCode = fmt::format("C{:05}", *generation % 100000);
        entry.DayKey = DayKey(day);
        entry.StartTime = fmt::format("08{:02}00", i);
        if (i % 2 == 0) entry.StopTime = fmt::format("09{:02}00", i);
        entry.TimeStamp = *entry.DayKey + *entry.StartTime;
        entry.Slot1 = fmt::format("save {} day {} entry {}", *generation, day, i);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool SameEntries(const std::vector<EntryRecord>& a, const std::vector<EntryRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (const auto& property : EntryRecord::Describe().Properties()) {
            if (property.GetValue(a[i]) != property.GetValue(b[i])) return false;
        }
    }
    return true;
}

// What the saving child tells the test, one message per write (atomic on a pipe).
struct Report {
    char Kind;  // 'B' a save begins, 'C' it has been committed, 'X' the child failed
    Generation Save;
};

void Send(int fd, char kind, Generation save) {
    const Report report{kind, save};
    if (::write(fd, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) ::_exit(4);
}

// The child: opens the store and saves, generation after generation, until it is killed.
[[noreturn]] void SaveUntilKilled(int reportFd, Generation first) {
    try {
        LocalStore::Open();
        if (LocalStore::Database() == nullptr) {
            Send(reportFd, 'X', 0);
            ::_exit(2);
        }
        for (Generation save = first;; ++save) {
            std::vector<EntryRecord> entries;
            std::set<std::string> days;
            for (const int day : DaysOf(save)) {
                days.insert(DayKey(day));
                for (EntryRecord& entry : EntriesOf(save, day)) entries.push_back(std::move(entry));
            }
            Send(reportFd, 'B', save);
            LocalStore::LogNow(fmt::format("save {}", save));
            LocalStore::SaveEntriesOfDay(entries, days);
            Send(reportFd, 'C', save);
        }
    } catch (...) {
        Send(reportFd, 'X', 0);
        ::_exit(3);
    }
}

class SaveCrashTest : public ::testing::Test {
  protected:
    std::filesystem::path DatabaseFolder() const {
        return temp_.DocumentsFolder() / LocalStore::DatabaseFolderName;
    }
    std::filesystem::path DatabaseFile() const { return DatabaseFolder() / LocalStore::DatabaseFileName; }

    // Reads one report; none at the end of the pipe. Fails the test when none comes in time.
    static std::optional<Report> NextReport(int fd) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, ReportWaitMilliseconds);
        if (ready <= 0) {
            ADD_FAILURE() << "the saving process told nothing for " << ReportWaitMilliseconds << " ms";
            return std::nullopt;
        }
        Report report{};
        const ssize_t got = ::read(fd, &report, sizeof report);
        if (got == 0) return std::nullopt;
        if (got != static_cast<ssize_t>(sizeof report)) {
            ADD_FAILURE() << "a report was cut short";
            return std::nullopt;
        }
        return report;
    }

    // Applies a report to what the test knows has been stored.
    void Apply(const Report& report) {
        ASSERT_NE(report.Kind, 'X') << "the saving process failed on its own";
        lastGeneration_ = std::max(lastGeneration_, report.Save);
        if (report.Kind == 'B') {
            underWay_ = report.Save;
        } else {
            for (const int day : DaysOf(report.Save)) stored_[day] = report.Save;
            underWay_.reset();
        }
    }

    // The database after a kill: sound, and each day holding one save's entries, the save under way
    // counting for all of its days or for none.
    void CheckDatabase(int kill) {
        SCOPED_TRACE("after kill " + std::to_string(kill));
        if (!std::filesystem::exists(DatabaseFile())) {
            // Killed before the store made its file: then it cannot have begun a save either.
            ASSERT_FALSE(underWay_) << "a save began without a database file";
            for (const auto& [day, save] : stored_)
                ASSERT_FALSE(save) << "day " << DayKey(day) << " was saved, yet there is no database file";
            return;
        }
        for (const auto& file : std::filesystem::directory_iterator(DatabaseFolder())) {
            ASSERT_EQ(file.path().filename().string().find(".damaged-"), std::string::npos)
                << "the database was kept aside as damaged: " << file.path();
        }
        std::error_code noJournal;
        if (std::filesystem::file_size(DatabaseFile().string() + "-journal", noJournal) > 0) ++journalsLeft_;
        mapping::RecordDatabase db(DatabaseFile().string(), false);
        ASSERT_EQ(db.ExecuteSqlScalar<std::string>("PRAGMA integrity_check"), "ok");
        std::map<std::string, std::vector<EntryRecord>> byDay;
        if (db.ExecuteSqlScalar<std::int64_t>(
                "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'EntryRecord'") == 1) {
            for (EntryRecord& entry :
                 db.QueryRecords<EntryRecord>("SELECT * FROM \"EntryRecord\" ORDER BY rowid"))
                byDay[entry.DayKey.value_or("<none>")].push_back(std::move(entry));
        }

        std::set<int> underWayDays;
        if (underWay_) {
            for (const int day : DaysOf(*underWay_)) underWayDays.insert(day);
        }
        std::optional<bool> underWaySaved;  // whether the save under way is in the file
        for (int day = 0; day < DayCount; ++day) {
            const std::vector<EntryRecord>& held = byDay[DayKey(day)];
            const bool holdsStored = SameEntries(held, EntriesOf(stored_[day], day));
            const bool holdsUnderWay =
                underWayDays.count(day) == 1 && SameEntries(held, EntriesOf(underWay_, day));
            ASSERT_TRUE(holdsStored || holdsUnderWay)
                << "day " << DayKey(day) << " holds " << held.size() << " entries, neither those of save "
                << stored_[day].value_or(0) << " nor of the save under way " << underWay_.value_or(0);
            if (underWayDays.count(day) == 0 || holdsStored == holdsUnderWay)
                continue;  // nothing to tell here
            ASSERT_TRUE(!underWaySaved || *underWaySaved == holdsUnderWay)
                << "the save " << *underWay_ << " under way is stored for some of its days only";
            underWaySaved = holdsUnderWay;
        }
        for (const auto& [day, entries] : byDay) {
            bool known = false;
            for (int d = 0; d < DayCount; ++d) known = known || day == DayKey(d);
            ASSERT_TRUE(known || entries.empty()) << "entries of an unknown day " << day;
        }
        if (underWay_ && underWaySaved.value_or(false)) {
            for (const int day : underWayDays) stored_[day] = underWay_;
        }
        if (underWay_) ++interruptedSaves_;
        underWay_.reset();
    }

    quillmere::testing::TempFolder temp_;
    std::map<int, std::optional<Generation>> stored_;
    std::optional<Generation> underWay_;
    Generation lastGeneration_ = 0;
    int interruptedSaves_ = 0;
    int journalsLeft_ = 0;  // kills that left a write half done, for SQLite to roll back
};

TEST_F(SaveCrashTest, AKilledSaveLeavesEveryDayWithTheEntriesOfOneSave) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> savesBeforeKill(0, MostSavesBeforeKill);
    std::uniform_int_distribution<long> delayBeforeKill(0, LongestDelayBeforeKill.count());
    const auto deadline = std::chrono::steady_clock::now() + WholeRunLimit;

    for (int kill = 1; kill <= Kills; ++kill) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "only " << kill - 1 << " kills in the time allowed";
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            SaveUntilKilled(fds[1], lastGeneration_ + 1);
        }
        ::close(fds[1]);

        // Let it begin a few saves, then kill it somewhere in the next ones (or while it opens).
        // The first kill comes at once, before the child can have made its folder or file.
        const bool atOnce = kill == 1;
        const int begins = atOnce ? 0 : savesBeforeKill(random);
        for (int begun = 0; begun < begins;) {
            const auto report = NextReport(fds[0]);
            if (!report) break;
            Apply(*report);
            if (report->Kind == 'B') ++begun;
        }
        if (!atOnce) std::this_thread::sleep_for(std::chrono::microseconds(delayBeforeKill(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        while (const auto report = NextReport(fds[0])) Apply(*report);
        ::close(fds[0]);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving process ended on its own with status " << status;

        CheckDatabase(kill);
        ASSERT_FALSE(HasFatalFailure());
    }
    // Most kills land inside a save; without any, nothing above was tested.
    EXPECT_GT(interruptedSaves_, 0);
    RecordProperty("InterruptedSaves", interruptedSaves_);
    RecordProperty("JournalsLeft", journalsLeft_);
}

}  // namespace
}  // namespace quillmere::data
