// A list replacement that SQLite refuses part of the way through leaves the list that was stored.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "data/LocalStore.h"
#include "mapping/MappingErrors.h"
#include "tests/data/LocalStoreFixture.h"

namespace quillmere::data {
namespace {

using ReplaceTableRefusalTest = testing::LocalStoreFixture;

constexpr int LengthLimit = 500;

// Stores one row in each table, then tries four replacements that must each fail, and checks after
// each that both tables still hold their old row.
TEST_F(ReplaceTableRefusalTest, ATextTooLongForSqliteKeepsTheStoredList) {
    CatalogItem storedItem;
    storedItem.Code = "OLD001";
    LocalStore::ReplaceTableA({storedItem});
    LookupItem storedQuestion;
    storedQuestion.Text = "old question";
    storedQuestion.Position = 1;
    LocalStore::ReplaceTableB({storedQuestion});
    // Lowered, so that a text of a few hundred bytes stands for one above SQLite's limit.
    sqlite3_limit(LocalStore::Database()->Handle(), SQLITE_LIMIT_LENGTH, LengthLimit);
    // 501 bytes, one more than the lowered limit lets through; the other rows are short enough to
    // stay well below it.
    const std::string tooLong(LengthLimit + 1, 'x');

    std::vector<CatalogItem> items(3);
    for (std::size_t i = 0; i < items.size(); ++i) items[i].Code = "NEW00" + std::to_string(i);
    // The long text sits in the middle row, so NEW000 comes before the refusal and the replacement
    // has begun when it fails.
    items[1].Title = tooLong;
    std::vector<LookupItem> questions(3);
    for (std::size_t i = 0; i < questions.size(); ++i) {
        questions[i].Text = "question " + std::to_string(i);
        questions[i].Position = static_cast<std::int32_t>(i + 1);
    }
    questions[1].Text = tooLong;

    // Each table is replaced in both ways it offers: from a whole vector, and from a walk that
    // hands over one row at a time.
    const std::pair<const char*, std::function<void()>> replacements[] = {
        {"catalogue list", [&] { LocalStore::ReplaceTableA(items); }},
        {"catalogue walk",
         [&] {
             LocalStore::ReplaceTableA([&](const std::function<void(CatalogItem&)>& take) {
                 // The loop copies each item, as `take` wants a reference it may change and
                 // `items` is const neither here nor in its other use.
                 for (CatalogItem item : items) take(item);
             });
         }},
        {"lookup list", [&] { LocalStore::ReplaceTableB(questions); }},
        {"lookup walk",
         [&] {
             LocalStore::ReplaceTableB([&](const std::function<void(LookupItem&)>& take) {
                 for (LookupItem question : questions) take(question);
             });
         }},
    };
    for (const auto& [name, replace] : replacements) {
        try {
            replace();
            // Reached only if the replacement returned normally, which would mean that the long
            // text was accepted.
            ADD_FAILURE() << name << ": no failure";
        } catch (const mapping::DatabaseException& e) {
            // The code is checked too, so that a failure for some other reason does not pass for
            // the intended refusal.
            EXPECT_EQ(e.ResultCode(), mapping::SqliteResultCode::TooBig) << name << ": " << e.what();
        }
        // Both tables are read after every replacement, so a change to the one not being replaced
        // would show as well.
        const auto catalog = LocalStore::LoadCatalogItems();
        // Ends the test on a wrong count, before the first element of a possibly empty list is
        // read.
        ASSERT_EQ(catalog.size(), 1u) << name;
        EXPECT_EQ(catalog[0].Code, "OLD001") << name;
        const auto lookups = LocalStore::LoadLookupItems();
        ASSERT_EQ(lookups.size(), 1u) << name;
        EXPECT_EQ(lookups[0].Text, "old question") << name;
        // Depth 0 means the failed replacement left no transaction open, which the next one would
        // otherwise run inside.
        EXPECT_EQ(LocalStore::Database()->TransactionDepth(), 0) << name;
    }
}

}  // namespace
}  // namespace quillmere::data
