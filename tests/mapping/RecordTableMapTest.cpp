/*
 * Checks how a record's description turns into a table map, and how that map then serves SQL text,
 * result matching, value binding and generated keys. Tests on RecordTableMapTest build a map
 * straight from a description and options, without a database. Those on MarkedTableTest open one,
 * create tables with EnsureTable and ask SQLite what it holds. Columns are often picked by index,
 * which follows the order of the stored properties in Describe(), so reordering a description
 * breaks those expectations. Key and find calls return pointers into the map's own columns, so the
 * map must outlive them.
 */
#include <gtest/gtest.h>

#include "mapping/CachedInsertStatement.h"
#include "mapping/RecordTableMap.h"
#include "mapping/SchemaRules.h"
#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;

// Mapped as ValueKind::Enum and declared as an integer column.
enum class Level { Low, High };

// One record with every mark the mapping knows.
struct Stocked {
    std::int64_t Id = 0;
    std::optional<std::string> Code;
    std::optional<std::string> Title;
    std::int32_t Rank = 0;
    Level Grade = Level::Low;
    std::optional<DateTime> Seen;
    std::optional<std::string> Scratch;
    // Not registered as a data member: the mapping reaches it through the "Note" accessor alone,
    // which makes it the case for values that have no address in the record.
    std::string note;

    static const RecordDescription& Describe() {
        // The order here fixes the column indexes used below: Id 0, Code 1, Title 2, Rank 3, Grade
        // 4, Seen 5, Note 6. Scratch and Caption take no index. In the ByTitle index Rank comes
        // before Title, against their order as columns.
        static const RecordDescription d =
            RecordDescription::For<Stocked>("Stocked")
                .Mark(StoreInTableAttribute("stock"))
                .Property(QUILLMERE_MEMBER(Stocked, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Stocked, Code), TextLimitAttribute(6), RequiredColumnAttribute{},
                          UniqueIndexMemberAttribute{})
                .Property(QUILLMERE_MEMBER(Stocked, Title), CollateWithAttribute("NOCASE"),
                          IndexMemberAttribute("ByTitle", 2))
                .Property(QUILLMERE_MEMBER(Stocked, Rank), StoreAsColumnAttribute("rank_value"),
                          IndexMemberAttribute("ByTitle", 1))
                .Property(QUILLMERE_MEMBER(Stocked, Grade))
                .Property(QUILLMERE_MEMBER(Stocked, Seen))
                .Property(QUILLMERE_MEMBER(Stocked, Scratch), NotStoredAttribute{})
                .ReadOnly("Caption", [](const Stocked& r) { return r.Title; })
                .Accessor("Note", [](const Stocked& r) { return r.note; }, [](Stocked& r, std::string v) { r.note = v; })
                .Build();
        return d;
    }
};

// No marks at all, so it shows the defaults: the type's name as table name, the members' names as
// column names, and no key.
struct Plain {
    std::optional<std::string> Text;
    std::int32_t Position = 0;
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<Plain>("Plain")
                                               .Property(QUILLMERE_MEMBER(Plain, Text))
                                               .Property(QUILLMERE_MEMBER(Plain, Position))
                                               .Build();
        return d;
    }
};

// An auto-number mark on a Guid key, which the table cannot count up, and an optional member that
// is nevertheless required.
struct Tagged {
    Guid Id;
    std::optional<std::int32_t> Count;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Tagged>("Tagged")
                .Property(QUILLMERE_MEMBER(Tagged, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Tagged, Count), RequiredColumnAttribute{})
                .Build();
        return d;
    }
};

// Two key marks on one record, to show which of them the map takes as its key.
struct TwoKeys {
    std::int32_t A = 0, B = 0;
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<TwoKeys>("TwoKeys")
                                               .Property(QUILLMERE_MEMBER(TwoKeys, A), KeyColumnAttribute{})
                                               .Property(QUILLMERE_MEMBER(TwoKeys, B), KeyColumnAttribute{})
                                               .Build();
        return d;
    }
};

// Both member types can be described and mapped but have no column declaration.
struct Odd {
    std::uint64_t Big = 0;
    char Letter = 'a';
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<Odd>("Odd")
                                               .Property(QUILLMERE_MEMBER(Odd, Big))
                                               .Property(QUILLMERE_MEMBER(Odd, Letter))
                                               .Build();
        return d;
    }
};

// Carries no marks, so a key or an index on it can come only from the mapping options.
struct Implicit {
    std::int64_t ID = 0;
    std::optional<std::string> OwnerId;
    std::optional<std::string> Name;
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<Implicit>("Implicit")
                                               .Property(QUILLMERE_MEMBER(Implicit, ID))
                                               .Property(QUILLMERE_MEMBER(Implicit, OwnerId))
                                               .Property(QUILLMERE_MEMBER(Implicit, Name))
                                               .Build();
        return d;
    }
};

// An eight-bit key, narrow enough for a generated number not to fit, and the only column of its
// table.
struct TinyKey {
    std::int8_t Id = 0;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<TinyKey>("TinyKey")
                .Property(QUILLMERE_MEMBER(TinyKey, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Build();
        return d;
    }
};

std::vector<std::string> Names(const std::vector<const ColumnMap*>& columns) {
    std::vector<std::string> names;
    for (const auto* c : columns) names.push_back(c->Name());
    return names;
}

// Runs the schema rules over the columns in map order, so position i in the result belongs to
// map.Columns()[i]. The declarations end in a space, which the expected texts must keep.
std::vector<std::string> Declarations(const RecordTableMap& map, bool datesAsTicks) {
    std::vector<std::string> declarations;
    for (const auto& c : map.Columns()) declarations.push_back(SchemaRules::ColumnDeclaration(c, datesAsTicks));
    return declarations;
}

TEST(RecordTableMapTest, EveryMarkShowsInColumnsAndDeclarations) {
    const RecordTableMap map(Stocked::Describe(), MappingOptions::None);
    EXPECT_EQ(map.TableName(), "stock");
    // Scratch is not stored, Caption has no setter; the accessor property Note is a column.
    EXPECT_EQ(Declarations(map, false), (std::vector<std::string>{
                                            "\"Id\" integer primary key autoincrement not null ",
                                            "\"Code\" varchar(6) not null ",
                                            "\"Title\" varchar collate NOCASE ",
                                            "\"rank_value\" integer ",
                                            "\"Grade\" integer ",
                                            "\"Seen\" datetime ",
                                            "\"Note\" varchar ",
                                        }));
    // The date mode changes the declaration of Seen, at index 5, from datetime to integer; the map
    // itself is the same one.
    EXPECT_EQ(Declarations(map, true)[5], "\"Seen\" integer ");
    // Compares addresses: the key column is an element of Columns(), not a copy.
    EXPECT_EQ(map.KeyColumn(), &map.Columns()[0]);
    EXPECT_TRUE(map.HasAutoNumberKey());
    EXPECT_EQ(map.SelectByKeySql(), "select * from \"stock\" where \"Id\" = ?");
    // Id is missing because the table numbers it. The upsert list below has all seven columns,
    // since replacing a row needs its key.
    EXPECT_EQ(Names(map.InsertColumns()),
              (std::vector<std::string>{"Code", "Title", "rank_value", "Grade", "Seen", "Note"}));
    EXPECT_EQ(map.UpsertColumns().size(), 7u);

    const ColumnMap& code = map.Columns()[1];
    ASSERT_EQ(code.IndexMarks().size(), 1u);
    EXPECT_TRUE(code.IndexMarks()[0].Unique());
    // The mark was given no name, and the map reports that as absent instead of making one up.
    EXPECT_FALSE(code.IndexMarks()[0].Name());
    const ColumnMap& rank = map.Columns()[3];
    EXPECT_EQ(rank.PropertyName(), "Rank");
    EXPECT_EQ(map.FindColumnByProperty("Rank"), &rank);
    EXPECT_EQ(map.FindColumnByName("rank_value"), &rank);
    // Both lookups are exact about case, unlike the matching of result columns, which falls back
    // to other case.
    EXPECT_EQ(map.FindColumnByName("RANK_VALUE"), nullptr);
    EXPECT_EQ(map.FindColumnByProperty("rank"), nullptr);
    EXPECT_EQ(map.FindColumnByProperty("Scratch"), nullptr);
    EXPECT_EQ(map.Columns()[4].ValueType().Kind, ValueKind::Enum);
}

// The column each result column fills, by property name ("" for none).
TEST(RecordTableMapTest, ResultColumnsFillTheColumnOfTheirExactNameElseOfTheirNameInOtherCase) {
    const RecordTableMap map(Stocked::Describe(), MappingOptions::None);
    // An exact name beats one in other case wherever it stands: with "code", "Code" only the
    // second fills Code. Without an exact match, "id" and "ID" both fill Id, and a repeated exact
    // "Note" fills twice. "Rank" fills nothing, because matching goes by the column name
    // rank_value and not by the property name.
    const std::pair<std::vector<std::string_view>, std::vector<std::string>> cases[] = {
        {{"Id", "Code", "rank_value", "Note"}, {"Id", "Code", "Rank", "Note"}},
        {{"ID", "code", "Rank_Value", "Caption", "Scratch", "Rank"}, {"Id", "Code", "Rank", "", "", ""}},
        {{"Code", "code"}, {"Code", ""}},
        {{"code", "Code"}, {"", "Code"}},
        {{"id", "ID", "Note", "Note"}, {"Id", "Id", "Note", "Note"}},
    };
    for (const auto& [names, filled] : cases) {
        // Starts as empty strings, so a result column that the match leaves out stays "" and
        // compares as unfilled.
        std::vector<std::string> properties(names.size());
        for (const auto& [index, column] : map.MatchResultColumns(names))
            properties.at(static_cast<std::size_t>(index)) = column->PropertyName();
        EXPECT_EQ(properties, filled) << ::testing::PrintToString(names);
    }
}

TEST(RecordTableMapTest, UnmarkedRecordGetsNameNullableColumnsAndNoKey) {
    const RecordTableMap map(Plain::Describe(), MappingOptions::None);
    EXPECT_EQ(map.TableName(), "Plain");
    ASSERT_EQ(map.Columns().size(), 2u);
    for (const auto& c : map.Columns()) {
        // Holds for Position too, a plain integer: without a required or key mark a column is
        // nullable, whether or not the member is optional.
        EXPECT_TRUE(c.IsNullable());
        EXPECT_FALSE(c.IsKey());
        EXPECT_EQ(c.Name(), c.PropertyName());
    }
    EXPECT_EQ(map.KeyColumn(), nullptr);
    // With no key to name, the lookup falls back to SQLite's own rowid.
    EXPECT_EQ(map.SelectByKeySql(), "select * from \"Plain\" where rowid = ?");
}

TEST(RecordTableMapTest, AutoGuidKeyIsWrittenByInsertsAndRequiredOptionalIsNotNull) {
    const RecordTableMap map(Tagged::Describe(), MappingOptions::None);
    const ColumnMap& id = map.Columns()[0];
    // The same mark gives an auto-GUID here and an auto-number on integer keys. SQLite cannot
    // generate the GUID, so Id stays among the insert columns.
    EXPECT_TRUE(id.IsAutoGuid());
    EXPECT_FALSE(id.IsAutoNumber());
    EXPECT_FALSE(map.HasAutoNumberKey());
    EXPECT_EQ(Names(map.InsertColumns()), (std::vector<std::string>{"Id", "Count"}));
    EXPECT_EQ(Declarations(map, false),
              (std::vector<std::string>{"\"Id\" varchar(36) primary key not null ", "\"Count\" integer not null "}));
}

TEST(RecordTableMapTest, LaterKeyMarkWinsButBothAreDeclaredKeys) {
    const RecordTableMap map(TwoKeys::Describe(), MappingOptions::None);
    // B is described after A, so it is the map's key, while the loop shows that A's declaration
    // still says primary key.
    EXPECT_EQ(map.KeyColumn(), &map.Columns()[1]);
    for (const auto& declaration : Declarations(map, false))
        EXPECT_NE(declaration.find("primary key"), std::string::npos);
}

// What an insert binds: a data member's text where the record holds it, a value of any other kind
// (an accessor's text included, which lives only as long as the call) held by the view.
TEST(RecordTableMapTest, ColumnsViewDataMemberTextsWhereTheRecordHoldsThem) {
    const RecordTableMap map(Stocked::Describe(), MappingOptions::None);
    Stocked record;
    record.Code = "A00001";
    record.Rank = 3;
    record.note = "from the accessor";
    // Returns a fresh view on every call, so a pointer from Held() is good only within the
    // expression that made it; the checks therefore call it again each time.
    const auto view = [&](std::string_view property) { return map.FindColumnByProperty(property)->ViewValue(record); };

    // Compares pointers, not texts: the view must refer to the string inside the record, so the
    // record has to stay unchanged while the view is used.
    EXPECT_EQ(view("Code").Text(), &*record.Code);
    EXPECT_EQ(view("Code").Held(), nullptr);
    ASSERT_NE(view("Title").Held(), nullptr);  // no value: NULL
    EXPECT_TRUE(IsNull(*view("Title").Held()));
    ASSERT_NE(view("Rank").Held(), nullptr);
    EXPECT_EQ(*view("Rank").Held(), Value(std::int32_t{3}));
    ASSERT_NE(view("Note").Held(), nullptr);
    EXPECT_EQ(*view("Note").Held(), Value(std::string("from the accessor")));
    EXPECT_EQ(view("Note").Text(), nullptr);
    // Whichever way a view keeps its value, it must equal what GetValue returns, for empty members
    // as well.
    for (const ColumnMap& column : map.Columns())
        EXPECT_EQ(column.ViewValue(record).ToValue(), column.GetValue(record)) << column.Name();
}

TEST(RecordTableMapTest, UnsupportedTypesAreRefusedOnlyWhenDeclared) {
    // Building the map must succeed; the refusal comes only when a declaration is asked for.
    const RecordTableMap map(Odd::Describe(), MappingOptions::None);
    ASSERT_EQ(map.Columns().size(), 2u);
    for (const auto& [column, name] : {std::pair{0, "std::uint64_t"}, std::pair{1, "char"}}) {
        try {
            SchemaRules::ColumnDeclaration(map.Columns()[column], false);
            // Reached only if no exception came, so a silent success counts as a failure.
            ADD_FAILURE() << name;
        } catch (const NotSupportedError& e) {
            // The message must name the C++ type, so that the caller can tell which member is at
            // fault.
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

TEST(RecordTableMapTest, OptionsMakeImplicitKeysAutoNumbersAndIndexes) {
    const RecordTableMap none(Implicit::Describe(), MappingOptions::None);
    EXPECT_EQ(none.KeyColumn(), nullptr);
    EXPECT_TRUE(none.Columns()[1].IndexMarks().empty());

    const RecordTableMap keyOnly(Implicit::Describe(), MappingOptions::ImplicitKey);
    // The option alone makes ID the key but not an auto-number; that takes AutoNumberKey as well,
    // as the next map shows.
    EXPECT_EQ(keyOnly.KeyColumn(), &keyOnly.Columns()[0]);
    EXPECT_FALSE(keyOnly.HasAutoNumberKey());

    const RecordTableMap all(Implicit::Describe(), MappingOptions::ImplicitKey | MappingOptions::AutoNumberKey |
                                                       MappingOptions::ImplicitIndex);
    EXPECT_TRUE(all.HasAutoNumberKey());
    EXPECT_TRUE(all.Columns()[0].IndexMarks().empty());  // the key gets no implicit index
    // OwnerId gets one plain index under ImplicitIndex, while Name, equally unmarked, gets none.
    ASSERT_EQ(all.Columns()[1].IndexMarks().size(), 1u);
    EXPECT_FALSE(all.Columns()[1].IndexMarks()[0].Unique());
    EXPECT_TRUE(all.Columns()[2].IndexMarks().empty());
}

TEST(RecordTableMapTest, GeneratedKeyIsConvertedToTheKeyType) {
    const RecordTableMap map(TinyKey::Describe(), MappingOptions::None);
    TinyKey record;
    map.StoreGeneratedKey(record, 100);
    EXPECT_EQ(record.Id, 100);
    // An eight-bit key ends at 127, so 100 is stored and 300 is refused instead of being cut down
    // to 44. The check after it shows that a refused number leaves the earlier key in place.
    EXPECT_THROW(map.StoreGeneratedKey(record, 300), ArgumentError);
    EXPECT_EQ(record.Id, 100);
    Plain plain;
    RecordTableMap(Plain::Describe(), MappingOptions::None).StoreGeneratedKey(plain, 5);  // no auto key: nothing
    EXPECT_EQ(plain.Position, 0);
}

TEST(RecordTableMapTest, PropertiesRefuseRecordsOfAnotherType) {
    const RecordTableMap map(Plain::Describe(), MappingOptions::None);
    Tagged other;
    // The property checks the record's type before touching it, for reading and for writing alike.
    EXPECT_THROW(map.Columns()[0].GetValue(other), ArgumentError);
    EXPECT_THROW(map.Columns()[0].SetValue(other, std::string("x")), ArgumentError);
    Plain plain;
    // Here the record is right and the value is wrong: a text for an integer member gives the same
    // error type.
    EXPECT_THROW(map.Columns()[1].SetValue(plain, std::string("x")), ArgumentError);
    Stocked stocked;
    // A property without a setter fails as an invalid operation, not as a bad argument, even for a
    // null value. Reading it works, and the empty Title comes back as Null.
    EXPECT_THROW(Stocked::Describe().FindProperty("Caption")->SetValue(stocked, Null{}), InvalidOperationError);
    EXPECT_EQ(Stocked::Describe().FindProperty("Caption")->GetValue(stocked), Value(Null{}));
}

// Index marks made with their setters: their name and order place the column, and a unique mark
// stays unique whatever it is set to.
struct SetMarks {
    std::int32_t A = 0, B = 0, C = 0, D = 0;
    static const RecordDescription& Describe() {
        // Index "ix" gets B (order 1) then A (order 3), so orders need not be consecutive. Index
        // "named" gets D (1) then C (2), against the order in which they are described.
        static const RecordDescription d =
            RecordDescription::For<SetMarks>("SetMarks")
                .Property(QUILLMERE_MEMBER(SetMarks, A), IndexMemberAttribute("ix", 3).SetUnique(true))
                .Property(QUILLMERE_MEMBER(SetMarks, B), IndexMemberAttribute("ix", 1).SetUnique(true))
                .Property(QUILLMERE_MEMBER(SetMarks, C),
                          UniqueIndexMemberAttribute().SetUnique(false).SetName("named").SetOrder(2))
                .Property(QUILLMERE_MEMBER(SetMarks, D),
                          IndexMemberAttribute().SetName("named").SetOrder(1).SetUnique(true))
                .Build();
        return d;
    }
};

// A suite of its own, because GoogleTest does not let TEST and TEST_F share a suite name.
class MarkedTableTest : public DatabaseTest {};

TEST_F(MarkedTableTest, IndexMarksMadeWithTheirSettersMakeTheirIndexes) {
    auto db = Open();
    db->EnsureTable<SetMarks>();
    const auto text = [&](const std::string& query) { return db->ExecuteSqlScalar<std::string>(query); };
    // The inner select sorts the rows before they are joined into one text. The column name
    // "unique" is quoted because it is an SQL keyword.
    EXPECT_EQ(text(R"(select group_concat(name || ' ' || "unique", ', ') from )"
                   R"((select * from pragma_index_list('SetMarks') order by name))"),
              "ix 1, named 1");
    EXPECT_EQ(text("select group_concat(name, ' ') from (select * from pragma_index_info('ix') order by seqno)"),
              "B A");
    EXPECT_EQ(text("select group_concat(name, ' ') from (select * from pragma_index_info('named') order by seqno)"),
              "D C");
    // Puts (B, A) = (2, 1) into "ix" and (D, C) = (4, 3) into "named". The first twin repeats only
    // the "ix" pair and the second only the "named" pair, so each failure proves one index unique.
    SetMarks first{1, 2, 3, 4};
    db->InsertRecord(first);
    for (SetMarks twin : {SetMarks{1, 2, 0, 0}, SetMarks{0, 0, 3, 4}})
        EXPECT_THROW(db->InsertRecord(twin), DatabaseException);
    // Shares A and C with the first row but neither full pair, so it is accepted: uniqueness
    // covers the columns together, not one by one.
    SetMarks other{1, 0, 3, 0};
    EXPECT_EQ(db->InsertRecord(other), 1);
}

// The insert-or-replace modifier, in any case, writes the key and replaces the row that holds it;
// any other modifier leaves the key to the table. The map's statement serves one modifier text
// exactly: another text, even in other case, gets a new one.
TEST_F(MarkedTableTest, ReplaceModifierIgnoresCaseAndRebuildsOnAnyChange) {
    auto db = Open();
    db->EnsureTable<Stocked>();
    // Makes a new record for each call and returns the number of rows changed. The id counts only
    // when the modifier replaces; otherwise the table chooses the key and the caller does not see
    // it.
    const auto insert = [&](std::int64_t id, const char* code, std::string_view modifier) {
        Stocked record;
        record.Id = id;
        record.Code = code;
        return db->InsertRecord(record, modifier);
    };
    const auto codeOf = [&](std::int64_t id) {
        return db->ExecuteSqlScalar<std::string>(R"(select Code from "stock" where Id = ?)", {id});
    };
    EXPECT_EQ(insert(5, "A", "or replace"), 1);
    // Replaces row 5 although the modifier's case differs, so the Code read back is B and not A.
    EXPECT_EQ(insert(5, "B", "Or RePlAcE"), 1);
    EXPECT_EQ(codeOf(5), "B");
    // The record asks for key 5, which is taken, yet the insert succeeds: without the replace
    // modifier the key is not written.
    EXPECT_EQ(insert(5, "C", ""), 1);
    // Code B is already held by row 5 and Code is unique, so the row is ignored and 0 rows change.
    // D is new and goes in, leaving three rows: B, C and D.
    EXPECT_EQ(insert(5, "B", "OR IGNORE"), 0);
    EXPECT_EQ(insert(5, "D", "OR IGNORE"), 1);
    EXPECT_EQ(codeOf(5), "B");
    EXPECT_EQ(db->ExecuteSqlScalar<std::int64_t>(R"(select count(*) from "stock")"), 3);

    RecordTableMap& map = db->MapType<Stocked>();
    EXPECT_EQ(insert(6, "E", "OR REPLACE"), 1);
    // Already prepared, because the insert just before used this very text. The next request
    // differs only in case and gets an unprepared statement, so these two checks must stay in this
    // order.
    EXPECT_TRUE(map.GetInsertStatement(*db, "OR REPLACE").IsPrepared());
    EXPECT_FALSE(map.GetInsertStatement(*db, "or replace").IsPrepared());

    // A table of nothing but its auto-number key takes rows of defaults.
    db->EnsureTable<TinyKey>();
    TinyKey one, two;
    // The return value is the row count; the key comes back in the record. Both records start with
    // Id 0, so the second would collide with the first if inserts wrote the key.
    EXPECT_EQ(db->InsertRecord(one), 1);
    EXPECT_EQ(db->InsertRecord(two), 1);
    EXPECT_EQ(one.Id, 1);
    EXPECT_EQ(two.Id, 2);
}

}  // namespace
}  // namespace quillmere::mapping
