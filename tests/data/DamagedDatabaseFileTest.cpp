/*
 * Checks how a damaged database is moved out of the way and how a start completes that work when a
 * process ended partway. The first test lays out each half-finished state as a folder of small
 * text files, has UnfinishedTakeOver settle it, then compares the returned path, the names left
 * and the texts. The second follows the ordinary order, KeepAside and then NoteTakeOverDone, in a
 * folder where the wanted name is already in use.
 */
#include "data/DamagedDatabaseFile.h"

#include "tests/support/DamagedFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using quillmere::testing::NamesIn;
using quillmere::testing::ReadWhole;
using quillmere::testing::WriteWhole;

// The kept file and its note carry the same stamp, which is how a note tells which file it belongs
// to: change one stamp and the other has to follow.
constexpr const char* Kept = "quillmere.db3.damaged-20240301-070509";
constexpr const char* Note = "quillmere.db3.recovering-20240301-070509";

// What a start finds, wherever a process that kept a file aside and took its rows over ended: the
// file to take over once nothing of it is left at the database's name, or nothing.
TEST(DamagedDatabaseFileTest, AStartFinishesTheTakeOverItsNoteNamesAndNothingElse) {
    // Each After list is compared element by element, so a new case has to list its names in byte
    // order: '-' sorts before '.', which puts quillmere.db3-journal ahead of the kept file.
    const struct {
        const char* Name;
        std::map<std::string, std::string> Files;  // by name, the text being where it came from
        std::optional<std::string> TakenOver;
        std::vector<std::string> After;
    } cases[] = {
        {"noted, nothing renamed yet",
         {{"quillmere.db3", "damaged"}, {"quillmere.db3-journal", "damaged's"}, {Note, ""}},
         Kept,
         {Kept, std::string(Kept) + "-journal", Note}},
        {"the file renamed, its -wal and -shm not yet",
         {{Kept, "damaged"},
          {"quillmere.db3-wal", "damaged's"},
          {"quillmere.db3-shm", "damaged's"},
          {Note, ""}},
         Kept,
         {Kept, std::string(Kept) + "-shm", std::string(Kept) + "-wal", Note}},
        // The fresh database's own journal stays with it.
        {"the fresh database in place, the note not yet removed",
         {{"quillmere.db3", "fresh"}, {"quillmere.db3-journal", "fresh's"}, {Kept, "damaged"}, {Note, ""}},
         std::nullopt,
         {"quillmere.db3", "quillmere.db3-journal", Kept}},
        {"the kept file removed on purpose, and no database", {{Note, ""}}, std::nullopt, {}},
        {"an earlier version's note left beside a note",
         {{"quillmere.db3.damaged-20240302-090000", "damaged before"},
          {"quillmere.db3.recovering", ""},
          {Kept, "damaged"},
          {"quillmere.db3-wal", "damaged's"},
          {Note, ""}},
         Kept,
         {Kept, std::string(Kept) + "-wal", "quillmere.db3.damaged-20240302-090000", Note}},
        {"an earlier version's note, no database",
         {{"quillmere.db3.damaged-20240229-235959", "damaged before"},
          {Kept, "damaged"},
          {"quillmere.db3.recovering", ""}},
         Kept,
         {"quillmere.db3.damaged-20240229-235959", Kept, "quillmere.db3.recovering"}},
        {"an earlier version's note beside a database",
         {{"quillmere.db3", "fresh"}, {Kept, "damaged"}, {"quillmere.db3.recovering", ""}},
         std::nullopt,
         {"quillmere.db3", Kept}},
        {"no note", {{"quillmere.db3", "fresh"}, {Kept, "damaged"}}, std::nullopt, {"quillmere.db3", Kept}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const quillmere::testing::TempFolder temp;
        const fs::path folder = temp.Path() / "database";
        fs::create_directories(folder);
        for (const auto& [name, text] : c.Files) WriteWhole(folder / name, text);
        const std::string path = (folder / "quillmere.db3").string();

        // The call both answers and acts: in the first case it also renames quillmere.db3 and its
        // -journal to the kept name, so the folder is inspected only afterwards.
        const std::optional<std::string> takenOver = DamagedDatabaseFile::UnfinishedTakeOver(path);

        EXPECT_EQ(takenOver, c.TakenOver ? std::optional((folder / *c.TakenOver).string()) : std::nullopt);
        EXPECT_EQ(NamesIn(folder), c.After);
        // Each file is where its text says it belongs.
        for (const std::string& name : NamesIn(folder)) {
            // Comparing the start is enough, since side files hold "damaged's" or "fresh's". Notes
            // and files kept under another stamp match neither condition.
            const std::string text = ReadWhole(folder / name);
            if (name.starts_with(Kept)) EXPECT_TRUE(text.starts_with("damaged")) << name;
            if (name.starts_with("quillmere.db3-") || name == "quillmere.db3")
                EXPECT_TRUE(text.starts_with("fresh")) << name;
        }
    }
}

// Keeping aside makes the note first, in place of the note of a take-over before, and never renames
// over a file.
TEST(DamagedDatabaseFileTest, KeepingAsideNotesTheKeptFileAndTakesNoNameInUse) {
    const quillmere::testing::TempFolder temp;
    const fs::path folder = temp.Path() / "database";
    fs::create_directories(folder);
    WriteWhole(folder / "quillmere.db3", "damaged");
    WriteWhole(folder / "quillmere.db3-wal", "damaged's");
    // The name this stamp leads to is already taken, which forces KeepAside to find another.
    WriteWhole(folder / Kept, "kept before");
    WriteWhole(folder / "quillmere.db3.recovering-20240301-060000", "");

    const std::string kept =
        DamagedDatabaseFile::KeepAside((folder / "quillmere.db3").string(), "20240301070509");

    // The stamp 20240301070509 becomes 20240301-070509 in the name. As that file exists, -2 is
    // added, and the -wal and the note take the same -2, so the set stays together.
    EXPECT_EQ(kept, (folder / (std::string(Kept) + "-2")).string());
    EXPECT_EQ(NamesIn(folder),
              (std::vector<std::string>{Kept, std::string(Kept) + "-2", std::string(Kept) + "-2-wal",
                                        std::string(Note) + "-2"}));
    EXPECT_EQ(ReadWhole(folder / Kept), "kept before");
    EXPECT_EQ(ReadWhole(kept), "damaged");
    DamagedDatabaseFile::NoteTakeOverDone((folder / "quillmere.db3").string());
    // Of the four names the note goes; the earlier kept file, the new one and its -wal make three.
    EXPECT_EQ(NamesIn(folder).size(), 3U);
}

}  // namespace
}  // namespace quillmere::data
