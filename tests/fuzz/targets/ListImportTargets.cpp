// The two list files through the real import: the bytes are written as the list file, the import
// runs, and the table read back from the database must hold what the file's format says (or what it
// held before, for a file the import must refuse).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "data/CatalogItem.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "data/LookupItem.h"
#include "data/TextFormats.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzTargets.h"
#include "tests/fuzz/support/ListFileHarness.h"
#include "tests/fuzz/support/ListFileOracle.h"

namespace quillmere::fuzz {
namespace {

using data::CatalogItem;
using data::LocalStore;
using data::LookupItem;

// What the tables hold before each import: a file the import refuses must leave exactly this.
constexpr std::string_view SeedQuestion = "question kept from before";
// Serves both as the row stored before the import and as the row expected after a refusal. Every
// field has a different text, so a mix-up between two columns would show.
const lists::CatalogRow SeedRow{"KEPT01",     "kept name", "kept title",
                                "kept extra", "kept kind", "kept status"};

// Keeps a missing value apart from an empty text in failure messages, as the comparisons do.
std::string ShownText(const std::optional<std::string>& text) { return text ? Shown(*text) : "no value"; }

}  // namespace

// Seeds the table, writes the input as the list file, imports it and compares the table read back
// with the oracle's answer. The seed must be stored before the import, since it is what a refused
// file has to leave behind.
int FuzzLookupList(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ListFileHarness& harness = ListFileHarness::Instance();
    LookupItem seed;
    seed.Text = std::string(SeedQuestion);
    seed.Position = 1;
    // Replacing the whole table also clears what the previous input imported, so each input is
    // judged on its own.
    LocalStore::ReplaceTableB({seed});
    harness.WriteListFile(data::ListImport::LookupListFile, bytes);

    data::TextFormats::ImportLookupItems();

    const std::vector<LookupItem> stored = LocalStore::LoadLookupItems();
    // No answer from the oracle means a refused file, so the seed must still be there. An empty
    // list is a different answer and would demand an empty table.
    const std::vector<std::string> expected =
        lists::ExpectedQuestions(bytes).value_or(std::vector<std::string>{std::string(SeedQuestion)});
    // The sizes are compared first because the loop below uses the index of stored for expected
    // too.
    Check(stored.size() == expected.size(), [&] {
        return fmt::format("the lookup table holds {} items, expected {}", stored.size(), expected.size());
    });
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Positions count from 1 without gaps, so the row at index 2 must have position 3. The
        // seed's position of 1 satisfies this as well.
        Check(stored[i].Position == static_cast<std::int32_t>(i + 1),
              [&] { return fmt::format("lookup item {} has position {}", i, stored[i].Position); });
        // A stored item without a value equals no text, not even an empty one, so a NULL in the
        // table fails here.
        Check(stored[i].Text == expected[i], [&] {
            return fmt::format("lookup item {} holds {}, expected {}", i + 1, ShownText(stored[i].Text),
                               Shown(expected[i]));
        });
    }
    return 0;
}

// Follows the same path as FuzzLookupList with the catalogue table, but compares the rows field by
// field so that a failure names the column.
int FuzzCatalogList(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ListFileHarness& harness = ListFileHarness::Instance();
    CatalogItem seed;
    seed.Code = SeedRow.Code;
    seed.Name = SeedRow.Name;
    seed.Title = SeedRow.Title;
    seed.Extra = SeedRow.Extra;
    seed.Kind = SeedRow.Kind;
    seed.Status = SeedRow.Status;
    // Given an empty text and not left without a value, because the check on Spare at the end asks
    // for an empty text from kept and imported rows alike.
    seed.Spare = std::string();
    LocalStore::ReplaceTableA({seed});
    harness.WriteListFile(data::ListImport::CatalogListFile, bytes);

    data::TextFormats::ImportCatalogItems();

    const std::vector<CatalogItem> stored = LocalStore::LoadCatalogItems();
    // A refused file leaves exactly one expected row, SeedRow, so the count check below also
    // catches an import that adds rows before giving up.
    const std::vector<lists::CatalogRow> expected =
        lists::ExpectedCatalog(bytes).value_or(std::vector<lists::CatalogRow>{SeedRow});
    Check(stored.size() == expected.size(), [&] {
        return fmt::format("the catalogue table holds {} items, expected {}", stored.size(), expected.size());
    });
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const CatalogItem& item = stored[i];
        const lists::CatalogRow& row = expected[i];
        // Captures the loop's index by reference for its message, so it is made anew for each item
        // and used only within that pass.
        const auto field = [&](std::string_view name, const std::optional<std::string>& got,
                               const std::string& want) {
            Check(got == want, [&] {
                return fmt::format("catalogue item {}: {} holds {}, expected {}", i, name, ShownText(got),
                                   Shown(want));
            });
        };
        field("Code", item.Code, row.Code);
        field("Name", item.Name, row.Name);
        field("Title", item.Title, row.Title);
        field("Extra", item.Extra, row.Extra);
        field("Kind", item.Kind, row.Kind);
        field("Status", item.Status, row.Status);
        // CatalogRow has no such field, so the expected text is written out here.
        field("Spare", item.Spare, "");
    }
    return 0;
}

}  // namespace quillmere::fuzz
