#include <gtest/gtest.h>

#include <map>

#include "mapping/QueryExpressionBuilder.h"
#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;

// Two versions of one record class: the second adds a property and drops one.
struct ThingV1 {
    std::int64_t Id = 0;
    std::optional<std::string> Name;
    std::optional<std::string> Legacy;
    // The description is built on the first call and the same object is returned from then on, so
    // references to it stay valid for the rest of the run.
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<ThingV1>("Thing")
                .Mark(StoreInTableAttribute("Things"))
                .Property(QUILLMERE_MEMBER(ThingV1, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(ThingV1, Name))
                .Property(QUILLMERE_MEMBER(ThingV1, Legacy))
                .Build();
        return d;
    }
};

// Both versions mark the same table name, so ensuring this one meets the table that ThingV1
// created. Legacy has no member here, but its column stays in the table: ensuring adds columns and
// removes none.
struct ThingV2 {
    std::int64_t Id = 0;
    std::optional<std::string> NAME;  // differs from an existing column only in case
    std::optional<DateTime> Added;
    std::int32_t Count = 0;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<ThingV2>("Thing")
                .Mark(StoreInTableAttribute("Things"))
                .Property(QUILLMERE_MEMBER(ThingV2, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(ThingV2, NAME))
                .Property(QUILLMERE_MEMBER(ThingV2, Added))
                .Property(QUILLMERE_MEMBER(ThingV2, Count))
                .Build();
        return d;
    }
};

// Keeps the order in which the columns are reported. A table that does not exist gives an empty
// list, not a failure.
std::vector<std::string> ColumnNames(RecordDatabase& db, const std::string& table) {
    std::vector<std::string> names;
    for (const auto& c : db.ReadTableColumns(table)) names.push_back(c.Name);
    return names;
}

class SchemaTest : public DatabaseTest {};

TEST_F(SchemaTest, FirstOpenCreatesEveryColumnAndReopeningAddsNewOnes) {
    {
        // The inner scope ends this connection, so the second half works only with what the file
        // kept.
        auto db = Open();
        EXPECT_EQ(db->EnsureTable<ThingV1>(), 0);
        EXPECT_EQ(ColumnNames(*db, "Things"), (std::vector<std::string>{"Id", "Name", "Legacy"}));
        ThingV1 thing;
        thing.Name = "kept";
        db->InsertRecord(thing);
        db->EnsureTable<ThingV1>();  // repeatable: nothing is created or added twice
        EXPECT_EQ(ColumnNames(*db, "Things").size(), 3u);
    }
    auto db = Open();
    db->EnsureTable<ThingV2>();
    // Three old columns plus Added and Count: NAME is matched to the existing Name without regard
    // to case, so no sixth column appears.
    EXPECT_EQ(ColumnNames(*db, "Things"), (std::vector<std::string>{"Id", "Name", "Legacy", "Added", "Count"}));
    const auto things = db->QueryRecords<ThingV2>("select * from Things");
    ASSERT_EQ(things.size(), 1u);
    EXPECT_EQ(things[0].Added, std::nullopt);
    // The row is older than the column, so it holds NULL there although Count is a plain integer
    // in the record. The query above must still be able to read such a row.
    EXPECT_EQ(db->ExecuteSqlScalar<std::string>("select typeof(Count) from Things"), "null");
    EXPECT_EQ(db->ExecuteSqlScalar<std::string>("select Name from Things"), "kept");
}

// Five is the three columns of ThingV1 plus Added and Count. If the row count left by the insert
// were mistaken for the outcome of the create statement, an existing table could pass for a new
// one and the two columns would be missing.
TEST_F(SchemaTest, MissingColumnsAreAddedEvenAfterAWriteOnTheConnection) {
    auto db = Open();
    db->EnsureTable<ThingV1>();
    ThingV1 thing;
    db->InsertRecord(thing);  // leaves a changed-rows count of 1 on the connection
    db->EnsureTable<ThingV2>();
    EXPECT_EQ(ColumnNames(*db, "Things").size(), 5u);
}

// Index marks: a named two-column index with orders, an unnamed unique one, an empty name.
struct Indexed {
    std::optional<std::string> First;
    std::optional<std::string> Second;
    std::optional<std::string> Code;
    // Both members have order 0 in the index, so the tie is settled by the order of the
    // properties: A, then B.
    std::int32_t A = 0, B = 0;
    // An empty name is a name in its own right: the index is really called "", unlike the one on
    // Code, which has no name set and gets Indexed_Code.
    std::optional<std::string> Odd;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Indexed>("Indexed")
                .Property(QUILLMERE_MEMBER(Indexed, First), IndexMemberAttribute("ByName", 2))
                .Property(QUILLMERE_MEMBER(Indexed, Second), IndexMemberAttribute("ByName", 1))
                .Property(QUILLMERE_MEMBER(Indexed, Code), UniqueIndexMemberAttribute{})
                .Property(QUILLMERE_MEMBER(Indexed, A), IndexMemberAttribute("Same", 0))
                .Property(QUILLMERE_MEMBER(Indexed, B), IndexMemberAttribute("Same", 0))
                .Property(QUILLMERE_MEMBER(Indexed, Odd), IndexMemberAttribute("", 0))
                .Build();
        return d;
    }
};

// One index name with two opinions on uniqueness: A asks for a unique index called Both, B for a
// plain one.
struct Mismatched {
    std::int32_t A = 0, B = 0;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Mismatched>("Mismatched")
                .Property(QUILLMERE_MEMBER(Mismatched, A), UniqueIndexMemberAttribute().SetName("Both"))
                .Property(QUILLMERE_MEMBER(Mismatched, B), IndexMemberAttribute("Both", 1))
                .Build();
        return d;
    }
};

struct IndexColumn {
    std::string name;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<IndexColumn>("IndexColumn").Property(QUILLMERE_MEMBER(IndexColumn, name)).Build();
        return d;
    }
};

struct IndexEntry {
    std::string name;
    bool unique = false;
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<IndexEntry>("IndexEntry")
                                               .Property(QUILLMERE_MEMBER(IndexEntry, name))
                                               .Property(QUILLMERE_MEMBER(IndexEntry, unique))
                                               .Build();
        return d;
    }
};

// The index name is bound as a parameter, which lets the tests ask for names with quotes or an
// empty one. Ordering by seqno gives the position of each column inside the index.
std::vector<std::string> IndexColumns(RecordDatabase& db, const std::string& index) {
    std::vector<std::string> names;
    for (const auto& c : db.QueryRecords<IndexColumn>("select name from pragma_index_info(?) order by seqno", {index}))
        names.push_back(c.name);
    return names;
}

TEST_F(SchemaTest, IndexesAreGatheredByNameOrderedAndMarkedUnique) {
    auto db = Open();
    EXPECT_EQ(db->EnsureTable<Indexed>(), 0);
    std::map<std::string, bool> indexes;
    // The word unique is an SQL keyword and has to be quoted to be read as a column. Collecting
    // into a map makes the check independent of the order in which SQLite lists the indexes.
    for (const auto& e : db->QueryRecords<IndexEntry>("select name, \"unique\" from pragma_index_list('Indexed')"))
        indexes[e.name] = e.unique;
    EXPECT_EQ(indexes, (std::map<std::string, bool>{{"ByName", false}, {"Indexed_Code", true}, {"Same", false}, {"", false}}));
    // Second has order 1 and First has order 2, so the index runs against the order of the
    // properties.
    EXPECT_EQ(IndexColumns(*db, "ByName"), (std::vector<std::string>{"Second", "First"}));
    EXPECT_EQ(IndexColumns(*db, "Same"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(IndexColumns(*db, ""), (std::vector<std::string>{"Odd"}));
    EXPECT_EQ(db->EnsureTable<Indexed>(), 0);  // indexes already there
}

// The marks are compared only after the table statement has run, so the exception leaves a table
// with both columns and no index.
TEST_F(SchemaTest, DisagreeingUniqueMarksFailAfterTheTableIsCreated) {
    auto db = Open();
    EXPECT_THROW(db->EnsureTable<Mismatched>(), std::runtime_error);
    EXPECT_EQ(ColumnNames(*db, "Mismatched").size(), 2u);
    EXPECT_TRUE(db->QueryRecords<IndexEntry>("select name from pragma_index_list('Mismatched')").empty());
}

TEST_F(SchemaTest, NamesFromCallersAreAlwaysQuoted) {
    auto db = Open();
    // Inside a quoted SQL name a quote is written twice, so the table is really called odd "name.
    db->ExecuteSql("create table \"odd \"\"name\" (\"a b\" integer, c integer)");
    // Without an index name, one is made from the table and the columns joined by underscores: odd
    // "name_a b_c.
    db->EnsureIndex("odd \"name", std::vector<std::string>{"a b", "c"}, true);
    // Put into the statement unquoted, this index name would end it early and drop the table. The
    // column check further down shows that the table survived.
    db->EnsureIndex("x); drop table \"odd \"\"name\"; --", "odd \"name", "c", false);
    EXPECT_EQ(IndexColumns(*db, "odd \"name_a b_c"), (std::vector<std::string>{"a b", "c"}));
    EXPECT_EQ(ColumnNames(*db, "odd \"name"), (std::vector<std::string>{"a b", "c"}));
    EXPECT_TRUE(db->ReadTableColumns("nowhere").empty());
}

TEST_F(SchemaTest, SelectorIndexNamesTheSelectedPropertysColumn) {
    auto db = Open();
    db->EnsureTable<Indexed>();
    db->EnsureIndex<Indexed>(FunctionOf<Indexed>(Column(&Indexed::A)), true);
    EXPECT_EQ(IndexColumns(*db, "Indexed_A"), (std::vector<std::string>{"A"}));
    // A selector has to be a function whose body is just a column. A computed value, a bare column
    // node and a null pointer are each refused as an argument error.
    const auto refused = [&](const ExpressionPtr& selector) {
        EXPECT_THROW(db->EnsureIndex<Indexed>(selector, false), ArgumentError);
    };
    refused(FunctionOf<Indexed>(Column(&Indexed::A) + 1));
    refused(Column(&Indexed::A).Node());  // not a function
    refused(nullptr);
}

TEST_F(SchemaTest, DroppedTableComesBackWithTheNextEnsure) {
    auto db = Open();
    db->EnsureTable<ThingV1>();
    db->DropRecordTable<ThingV1>();
    EXPECT_TRUE(db->ReadTableColumns("Things").empty());
    // Dropping a table that is already gone is not an error.
    EXPECT_NO_THROW(db->DropRecordTable<ThingV1>());
    db->EnsureTable<ThingV1>();
    EXPECT_EQ(ColumnNames(*db, "Things").size(), 3u);
}

}  // namespace
}  // namespace quillmere::mapping
