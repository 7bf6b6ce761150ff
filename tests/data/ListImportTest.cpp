/*
 * Runs the two list imports on made-up files and checks both how they say they ended and what the
 * table holds afterwards. A text is written to the list folder through DocumentFiles, TextFormats
 * reads and stores it, and the items are read back through LocalStore. Most cases rest on all or
 * nothing: a list that is missing, malformed or refused by the database leaves the old items in
 * place. SetUp therefore puts one old item in each table, so that a kept table can be told from an
 * emptied one.
 */
#include "data/ListImport.h"

#include "data/DocumentFiles.h"
#include "data/LocalStore.h"
#include "data/TextFormats.h"
#include "tests/data/LocalStoreFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

using namespace ListImport;

// A lookup file: `header` on line 1, filler up to line `first`, then `lines` in order.
std::string LookupFile(const std::string& header, std::size_t first, const std::vector<std::string>& lines,
                       const std::string& filler = "filler") {
    std::string text = "ignored\n" + header + "\n";
    for (std::size_t i = 2; i < first; ++i) text += filler + " " + std::to_string(i) + "\n";
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string WithCrLf(const std::string& text) {
    std::string converted;
    for (char c : text) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

// Gives eight fields, the fewest a row may have, with the code as the second.
std::string CatalogRow(const std::string& code) { return "0;" + code + ";name;title " + code + ";4;extra;kind;status"; }

class ListImportTest : public testing::LocalStoreFixture {
protected:
    void SetUp() override {
        LocalStoreFixture::SetUp();
        LookupItem question;
        question.Text = "old question";
        question.Position = 1;
        LocalStore::ReplaceTableB({question});
        CatalogItem item;
        item.Code = "OLD001";
        LocalStore::ReplaceTableA({item});
    }

    // Also checks that positions run 1, 2, 3 without gaps in the order loaded: the text is added
    // after the check, so texts.size() + 1 is the position due next.
    static std::vector<std::string> Questions() {
        std::vector<std::string> texts;
        for (const LookupItem& item : LocalStore::LoadLookupItems()) {
            EXPECT_EQ(item.Position, static_cast<std::int32_t>(texts.size() + 1));
            texts.push_back(item.Text.value_or("<none>"));
        }
        return texts;
    }
    static std::vector<std::string> Codes() {
        std::vector<std::string> codes;
        for (const CatalogItem& item : LocalStore::LoadCatalogItems()) codes.push_back(item.Code.value_or("<none>"));
        return codes;
    }
    static ListImportEnd::Kind ImportLookup(const std::string& text) {
        DocumentFiles::WriteText(ListFolderName, LookupListFile, text);
        return TextFormats::ImportLookupItems().What;
    }
    static ListImportEnd::Kind ImportCatalog(const std::string& text) {
        DocumentFiles::WriteText(ListFolderName, CatalogListFile, text);
        return TextFormats::ImportCatalogItems().What;
    }
};

const std::vector<std::string> Unchanged = {"old question"};
constexpr auto Imported = ListImportEnd::Kind::Imported;
constexpr auto Malformed = ListImportEnd::Kind::Malformed;
constexpr auto NoList = ListImportEnd::Kind::NoList;

TEST_F(ListImportTest, TheHeaderLengthChoosesLine73Or83) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> questions;
        // Cases that name no end expect Imported, even where the list is empty: emptying the table
        // is a successful import.
        ListImportEnd::Kind end = Imported;
    };
    // In the eight-character case the given lines begin at 73: decoy is on 73, the first #END on
    // 74, eight x on 75 to 82, and q83 on 83, where reading begins. #END counts anywhere in a
    // line, so "end #END here" on 85 stops the list after q84. The header's length is measured
    // after trimming.
    const Case cases[] = {
        {"seven characters start at line 73",
         LookupFile(" \t1234567 \r", 73, {"  first\r", "second", "third", "#END", "after"}),
         {"first", "second", "third"}},
        {"eight characters start at line 83, past an end line before it",
         LookupFile("12345678", 73,
                    {"decoy", "#END", "x", "x", "x", "x", "x", "x", "x", "x", "q83", "q84", "end #END here"}),
         {"q83", "q84"}},
        {"an end line at the start gives an empty list", LookupFile("short", 73, {"  #END  ", "never"}), {}},
        {"CR LF line ends are trimmed away",
         WithCrLf(LookupFile("1234567", 73, {"one", "two", "#END"})),
         {"one", "two"}},
        // The pages' transformation removes all Unicode white space, so the list import does too.
        {"no-break space around seven characters still starts at line 73",
         LookupFile("\u00A01234567\u00A0", 73, {"\u3000first\u00A0", "\u2003second\u202F\r", "#END"}),
         {"first", "second"}},
        {"white space inside a line is kept",
         LookupFile("1234567", 73, {"two\u00A0words", "#END"}),
         {"two\u00A0words"}},
        {"a line of white space only is an empty question",
         LookupFile("1234567", 73, {"\u3000\u00A0 ", "#END"}),
         {""}},
        {"two lines empty the table", "line 0\nline 1", {}},
        {"one line empties the table", "line 0", {}},
        {"a single line feed empties the table", "\n", {}},
        {"no end line after the start keeps the table", LookupFile("short", 73, {"one", "two"}), Unchanged,
         Malformed},
        {"the end line may be the last, without a line feed",
         LookupFile("short", 73, {"one"}) + "#END",
         {"one"}},
        {"a file ending before the start keeps the table", LookupFile("short", 20, {"#END"}), Unchanged,
         Malformed},
        {"an empty file keeps the table", "", Unchanged, NoList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old question is put back for each case, since a case that imported has replaced it;
        // otherwise a case expecting a kept table would find the items of the one before.
        LookupItem question;
        question.Text = "old question";
        question.Position = 1;
        LocalStore::ReplaceTableB({question});
        EXPECT_EQ(ImportLookup(c.text), c.end);
        EXPECT_EQ(Questions(), c.questions);
    }
}

TEST_F(ListImportTest, AMissingLookupFileKeepsTheTable) {
    EXPECT_EQ(TextFormats::ImportLookupItems().What, NoList);
    EXPECT_EQ(TextFormats::ImportCatalogItems().What, NoList);
    EXPECT_EQ(Questions(), Unchanged);
    EXPECT_EQ(Codes(), std::vector<std::string>{"OLD001"});
}

TEST_F(ListImportTest, CatalogRowsAreTheEvenLinesBeforeTheLast) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> codes;
        ListImportEnd::Kind end = Imported;
    };
    const Case cases[] = {
        {"rows on lines 2, 4 and 6 with a final line feed",
         "head\nhead\n" + CatalogRow("A00001") + "\n" + CatalogRow("ODD001") + "\n" + CatalogRow("A00002") +
             "\n\n" + CatalogRow("A00003") + "\n",
         {"A00001", "A00002", "A00003"}},
        {"without a final line feed the last row is not read",
         "head\nhead\n" + CatalogRow("A00001") + "\n\n" + CatalogRow("A00002"),
         {"A00001"}},
        {"three lines empty the table", "head\nhead\n" + CatalogRow("A00001"), {}},
        {"a short row keeps the table",
         "head\nhead\n" + CatalogRow("A00001") + "\n\n0;A00002;name;title;4;extra;kind\n",
         {"OLD001"},
         Malformed},
        {"a short first row keeps the table",
         "head\nhead\n0;A00001\n\n" + CatalogRow("A00002") + "\n",
         {"OLD001"},
         Malformed},
        {"a short last row keeps the table",
         "head\nhead\n" + CatalogRow("A00001") + "\n\n" + CatalogRow("A00002") + "\n\n0;A00003;;;;;\n",
         {"OLD001"},
         Malformed},
        {"an empty file keeps the table", "", {"OLD001"}, NoList},
        {"a file of line feeds has an empty row, which is short", "\n\n\n\n", {"OLD001"}, Malformed},
        {"a row of more than eight fields is read", "h\nh\n0;A00009;n;t;4;e;k;s;more;fields\n", {"A00009"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogItem item;
        item.Code = "OLD001";
        LocalStore::ReplaceTableA({item});
        EXPECT_EQ(ImportCatalog(c.text), c.end);
        EXPECT_EQ(Codes(), c.codes);
    }
}

// The hook runs after every ImportProgressInterval items stored, and what it throws does not stop the
// import.
TEST_F(ListImportTest, AProgressHookRunsEveryFewThousandItems) {
    const std::uint32_t every = TextFormats::ImportProgressInterval;
    std::string catalog = "head\nhead\n";
    // One row more than two intervals: the hook is due after each full interval, and the odd row
    // over brings no third run.
    for (std::uint32_t i = 0; i < 2 * every + 1; ++i) catalog += CatalogRow("C" + std::to_string(i)) + "\n\n";
    // Exactly one interval of questions, so the hook runs once, after the last of them; the end
    // line is not counted as an item.
    std::vector<std::string> questions(every, "question");
    questions.push_back("#END");
    DocumentFiles::WriteText(ListFolderName, CatalogListFile, catalog);
    DocumentFiles::WriteText(ListFolderName, LookupListFile, LookupFile("short", 73, questions));
    int runs = 0;
    // Counts before it throws, so a failing run is counted too. The count carries on from the
    // catalog import to the lookup import.
    const auto failingHook = [&runs] {
        ++runs;
        throw std::runtime_error("cannot paint");
    };

    EXPECT_EQ(TextFormats::ImportCatalogItems(failingHook).What, Imported);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Codes().size(), 2 * every + 1);
    EXPECT_EQ(TextFormats::ImportLookupItems(failingHook).What, Imported);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(Questions().size(), every);
}

// A database that cannot take the items leaves the table as it was, and the import says why.
TEST_F(ListImportTest, AnImportTheDatabaseCannotTakeSaysWhy) {
    ImportCatalog("h\nh\n" + CatalogRow("A00001") + "\n");
    // SQLite now aborts each insert into the table. A00001 must still be there afterwards, so
    // anything the replace removed first has to come back when its insert fails.
    LocalStore::Database()->ExecuteSql(
        R"(CREATE TRIGGER "NoInserts" BEFORE INSERT ON "CatalogItem" BEGIN SELECT RAISE(ABORT, 'no inserts here'); END)");
    DocumentFiles::WriteText(ListFolderName, CatalogListFile, "h\nh\n" + CatalogRow("A00002") + "\n");

    const ListImportEnd refused = TextFormats::ImportCatalogItems();
    EXPECT_EQ(refused.What, ListImportEnd::Kind::NotStored);
    EXPECT_FALSE(refused.Reason.empty());
    EXPECT_EQ(Codes(), std::vector<std::string>{"A00001"});

    // The list file is still in place, so this end comes from the closed store and must not be
    // told as NoList.
    LocalStore::CloseForTesting();
    const ListImportEnd closed = TextFormats::ImportCatalogItems();
    EXPECT_EQ(closed.What, ListImportEnd::Kind::NotStored);
    EXPECT_FALSE(closed.Reason.empty());
}

TEST_F(ListImportTest, CatalogFieldsFillTheItemInTheDocumentedOrder) {
    // Counting fields from 0, Code, Name and Title come from 1 to 3, and Extra, Kind and Status
    // from 5 to 7. The ninth field does not reach Spare, which stays empty.
    ImportCatalog("h\nh\na;b;c;d;e;f;g;h;i\n\n ;CODE01; name ;;;;;\r\n");
    const auto items = LocalStore::LoadCatalogItems();
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].Code, "b");
    EXPECT_EQ(items[0].Name, "c");
    EXPECT_EQ(items[0].Title, "d");
    EXPECT_EQ(items[0].Extra, "f");
    EXPECT_EQ(items[0].Kind, "g");
    EXPECT_EQ(items[0].Status, "h");
    EXPECT_EQ(items[0].Spare, std::string());
    // Fields are not trimmed; empty fields stay empty texts; CR LF leaves the CR in the last field.
    EXPECT_EQ(items[1].Code, "CODE01");
    EXPECT_EQ(items[1].Name, " name ");
    EXPECT_EQ(items[1].Title, std::string());
    EXPECT_EQ(items[1].Status, "\r");
}

TEST_F(ListImportTest, TextsThatAreNotUtf8AreStoredCleaned) {
    // A byte that cannot be UTF-8 becomes U+FFFD (EF BF BD), and the cut-off sequence E2 82
    // becomes one such character, not two. The literals are split before 01 because a hex escape
    // takes in all hex digits that follow it.
    ImportCatalog("h\xFF\nh\n0;A\xFF" "01;caf\xC3\xA9;t\xE2\x82;4;e;k;s\n");
    const auto items = LocalStore::LoadCatalogItems();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].Code, "A\xEF\xBF\xBD" "01");
    EXPECT_EQ(items[0].Name, "caf\xC3\xA9");
    EXPECT_EQ(items[0].Title, "t\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quillmere::data
