// A database of the store damaged by the input, the way disks and stray writes damage files (bytes
// written over, a page written over another, a page wiped, the file cut short, a field of a page
// header or cell pointer changed), under the store's open connection; then the store reads each
// table, meets the damage and takes the file over. The oracle: the damaged file is kept byte for
// byte, the folder holds nothing else but the fresh database (no note, no scratch copy), and the
// fresh database holds exactly the rows SQLite reads by row id in a copy of the damaged file (see
// TakeOverOracle.h), in a bounded time.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/LocalStore.h"
#include "tests/fuzz/support/ByteReader.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzTargets.h"
#include "tests/fuzz/support/TakeOverHarness.h"
#include "tests/fuzz/support/TakeOverOracle.h"

namespace quillmere::fuzz {
namespace {

namespace fs = std::filesystem;
using data::LocalStore;

constexpr int MostEdits = 16;
constexpr std::size_t PageSize = TakeOverHarness::PageSize;
// The file is never above 64 pages of 512 bytes: reading, taking over and checking it must not take
// longer than this, whatever the damage.
constexpr std::chrono::seconds LongestTakeOver{10};
// The header's change counter: moved on, so that the open connection reads the file again.
constexpr std::size_t ChangeCounterAt = 24;

// Applies the input's edits to the sound bytes.
std::string Damaged(ByteReader& input, const std::string& sound) {
    std::string bytes = sound;
    for (int edit = 0; edit < MostEdits && !input.AtEnd(); ++edit) {
        const std::size_t pages = std::max<std::size_t>(bytes.size() / PageSize, 1);
        const auto page = [&] { return input.Byte() % pages; };  // from 0
        switch (input.Byte() % 5) {
            case 0: {  // bytes written over
                const std::size_t at = input.Bits<std::uint16_t>() % bytes.size();
                const std::size_t count = input.Byte() % 32 + 1;
                for (std::size_t i = 0; i < count && at + i < bytes.size(); ++i)
                    bytes[at + i] = static_cast<char>(input.Byte());
                break;
            }
            case 1: {  // a page written over another
                const std::size_t from = page();
                const std::size_t onto = page();
                bytes.replace(onto * PageSize, PageSize, bytes.substr(from * PageSize, PageSize));
                break;
            }
            case 2: {  // a page wiped
                const std::size_t at = page() * PageSize;
                bytes.replace(at, PageSize, std::string(PageSize, static_cast<char>(input.Byte())));
                break;
            }
            case 3:  // the file cut short, its first page kept
                bytes.resize((page() + 1) * PageSize);
                break;
            default: {  // a two-byte field of a page (a count, a cell pointer, part of a child's number)
                const std::size_t at = page() * PageSize + input.Bits<std::uint16_t>() % (PageSize - 1);
                const auto value = input.Bits<std::uint16_t>();
                bytes[at] = static_cast<char>(value >> 8);
                bytes[at + 1] = static_cast<char>(value & 0xFF);
                break;
            }
        }
    }
    if (bytes.size() > ChangeCounterAt + 3)
        bytes[ChangeCounterAt + 3] = static_cast<char>(sound[ChangeCounterAt + 3] + 1);
    return bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteOver(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) Fail("the damaged bytes could not be written");
}

std::string Listed(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listed;
    for (const std::string& name : names) listed += " " + name;
    return listed;
}

// Whether the folder holds nothing but `alone` and the database files `withSideFiles`, each with its
// -journal, -wal and -shm, if any.
bool OnlyFilesOf(const fs::path& folder, const std::vector<std::string>& withSideFiles,
                 const std::string& alone = {}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        bool known = name == alone;
        for (const std::string& file : withSideFiles) {
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                known = known || name == file + suffix;
        }
        if (!known) return false;
    }
    return true;
}

// Reads every table as the pages do; an operation's failure other than the damage it met is the
// damaged file's own answer (a schema changed under it) and passes.
void ReadEveryTable() {
    const auto attempt = [](auto&& read) {
        try {
            read();
        } catch (const std::exception&) {
        }
    };
    attempt([] { LocalStore::LoadSettings(); });
    attempt([] { LocalStore::LoadLookupItems(); });
    attempt([] { LocalStore::LoadCatalogItems(); });
    attempt([] { LocalStore::LoadHistoryRows(true); });
    attempt([] { LocalStore::LoadAllEntries(); });
    attempt([] { LocalStore::LoadEntriesOfDay("20240302"); });
}

}  // namespace

int FuzzStoreTakeOver(const std::uint8_t* data, std::size_t size) {
    const TakeOverHarness& harness = TakeOverHarness::Instance();
    ByteReader input(data, size);
    const std::string& sound = harness.SoundBytes();
    const std::string damaged = Damaged(input, sound);

    const TakeOverHarness::Run run;
    const fs::path folder = run.DatabaseFolder();
    const fs::path file = folder / std::string(LocalStore::DatabaseFileName);
    WriteOver(file, sound);
    LocalStore::Open();
    Check(LocalStore::LastSetUp().CanStore, "the sound database could not be opened");
    WriteOver(file, damaged);

    const auto started = std::chrono::steady_clock::now();
    ReadEveryTable();
    const std::optional<data::DamageRecovery> recovery = LocalStore::TakeDamageRecovery();
    const auto took = std::chrono::steady_clock::now() - started;
    Check(took < LongestTakeOver, [&] {
        return fmt::format("reading and taking over a file of {} bytes took {} ms", damaged.size(),
                           std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    });

    const std::string fileName(LocalStore::DatabaseFileName);
    if (!recovery) {
        // The damage met no read: the file stays where it is, and nothing is kept aside.
        Check(OnlyFilesOf(folder, {fileName}), [&] { return "the database folder holds" + Listed(folder); });
        return 0;
    }
    Check(LocalStore::LastSetUp().CanStore,
          [&] { return "the take-over failed: " + LocalStore::LastSetUp().Failure; });
    const std::string keptName = fs::path(recovery->KeptAs).filename().string();
    // The fresh database, closed, has no side file; the damaged one keeps those SQLite made beside it
    // until it found the damage (a header that says WAL mode makes a -wal and a -shm).
    Check(fs::exists(file) && fs::exists(recovery->KeptAs) && OnlyFilesOf(folder, {keptName}, fileName),
          [&] { return "the database folder holds" + Listed(folder); });
    Check(ReadFile(recovery->KeptAs) == damaged, "the kept file is not the damaged file byte for byte");
    LocalStore::CloseForTesting();
    CheckTakenOver(file, damaged, sound, run.Scratch(),
                   TakeOverTold{recovery->RowsCarriedOver, recovery->RowsPassedOver, recovery->SettingsLost});
    return 0;
}

}  // namespace quillmere::fuzz
