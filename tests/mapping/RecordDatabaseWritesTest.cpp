/*
 * Covers writing records and reading them back by key: inserts, upserts, updates, deletes, bulk
 * inserts and the cached statement under them. The record types each stand for one case, such as a
 * required column, a generated key, no key at all or a property behind an accessor. SetUp creates
 * their tables, and the tests then write records and check three things: the returned row count,
 * the key written back into the record, and what a query finds. Two tests run the cached insert
 * statement directly to pin down which bound values carry over from one run to the next.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "mapping/CachedInsertStatement.h"
#include "mapping/QueryExpressionBuilder.h"
#include "mapping/SqlLiterals.h"
#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;
using testing::Thrown;

// Code and Stock are required columns but optional members, so a record can lack a value and the
// insert can be seen to fail. Code is unique as well, which gives the tests a second kind of
// constraint to break.
struct Item {
    std::int64_t Id = 0;
    std::optional<std::string> Code;
    std::optional<std::string> Name;
    std::optional<std::int32_t> Stock;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Item>("Item")
                .Property(QUILLMERE_MEMBER(Item, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Item, Code), RequiredColumnAttribute{}, UniqueIndexMemberAttribute{})
                .Property(QUILLMERE_MEMBER(Item, Name))
                .Property(QUILLMERE_MEMBER(Item, Stock), RequiredColumnAttribute{})
                .Build();
        return d;
    }
};

// Fills both required columns and leaves Id at 0, which marks the record as not yet stored.
Item MakeItem(const char* code, std::int32_t stock = 1) {
    Item item;
    item.Code = code;
    item.Stock = stock;
    return item;
}

// A Guid key with the auto-number mark is made by the layer before the insert, whereas an integer
// key is assigned by SQLite during it.
struct Tag {
    Guid Id;
    std::optional<std::string> Label;
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<Tag>("Tag")
                                               .Property(QUILLMERE_MEMBER(Tag, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                                               .Property(QUILLMERE_MEMBER(Tag, Label))
                                               .Build();
        return d;
    }
};

// Here an unset key is a missing value instead of an empty Guid, and both have to be recognised.
struct OptionalTag {
    std::optional<Guid> Id;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<OptionalTag>("OptionalTag")
                .Property(QUILLMERE_MEMBER(OptionalTag, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Build();
        return d;
    }
};

// Its only column is the generated key, so an insert has no value to bind.
struct Counter {
    std::int64_t Id = 0;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Counter>("Counter")
                .Property(QUILLMERE_MEMBER(Counter, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Build();
        return d;
    }
};

// Has no key: its rows can be found by SQLite's row id, but not updated or deleted as records.
struct Line {
    std::optional<std::string> Text;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Line>("Line").Property(QUILLMERE_MEMBER(Line, Text)).Build();
        return d;
    }
};

// The key is generated, so the values bound by an insert are Title, Body and Size, in that order.
struct Note {
    std::int64_t Id = 0;
    std::optional<std::string> Title;
    std::optional<std::string> Body;
    std::optional<std::int32_t> Size;
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<Note>("Note")
                                               .Property(QUILLMERE_MEMBER(Note, Id), KeyColumnAttribute{},
                                                         AutoNumberAttribute{})
                                               .Property(QUILLMERE_MEMBER(Note, Title))
                                               .Property(QUILLMERE_MEMBER(Note, Body))
                                               .Property(QUILLMERE_MEMBER(Note, Size))
                                               .Build();
        return d;
    }
};

// Properties of every way a record can hold them: members of a base class, an accessor pair, an
// enumeration, an optional date-time.
enum class Shade : std::int16_t { Pale = 3, Dark = -2 };
struct Stamp {
    std::optional<std::string> Origin;
    std::int16_t Version = 0;
};
// The two inherited members are registered by a pointer into the base class and an explicit name.
// The hidden text has no member pointer at all: its getter returns a copy and its setter takes
// one.
struct Stamped : Stamp {
    std::int64_t Id = 0;
    Shade Tone = Shade::Pale;
    std::optional<DateTime> Seen;
    std::string hidden;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Stamped>("Stamped")
                .Property(QUILLMERE_MEMBER(Stamped, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property("Origin", &Stamp::Origin)
                .Property("Version", &Stamp::Version)
                .Property(QUILLMERE_MEMBER(Stamped, Tone))
                .Property(QUILLMERE_MEMBER(Stamped, Seen))
                .Accessor(
                    "Hidden", [](const Stamped& r) { return r.hidden; },
                    [](Stamped& r, std::string v) { r.hidden = std::move(v); })
                .Build();
        return d;
    }
};

// The key is not generated and there is no other column, so an update has nothing to set.
struct KeyOnly {
    std::int32_t Id = 0;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<KeyOnly>("KeyOnly").Property(QUILLMERE_MEMBER(KeyOnly, Id), KeyColumnAttribute{}).Build();
        return d;
    }
};

// The exception may carry no list of columns, which gives an empty result here.
std::vector<std::string> MissingNames(const RequiredValueException& e) {
    std::vector<std::string> names;
    if (e.MissingColumns())
        for (const auto& c : *e.MissingColumns()) names.push_back(c.Name());
    return names;
}

class WritesTest : public DatabaseTest {
protected:
    // The tests expect generated ids to start at 1, so each relies on finding these tables empty.
    void SetUp() override {
        db_ = Open();
        for (const RecordDescription* type :
             {&Item::Describe(), &Tag::Describe(), &OptionalTag::Describe(), &Counter::Describe(),
              &Line::Describe(), &KeyOnly::Describe(), &Note::Describe(), &Stamped::Describe()})
            db_->EnsureTable(*type);
    }
    // The name goes into the statement as it is, so only plain table names will do.
    std::int32_t Count(const std::string& table) {
        return db_->ExecuteSqlScalar<std::int32_t>("select count(*) from " + table);
    }
    std::unique_ptr<RecordDatabase> db_;
};

TEST_F(WritesTest, AutoNumberKeyReceivesTheNewRowIdAndReinsertAddsARow) {
    Item item = MakeItem("A");
    // The return value is the number of rows, not the key; the key arrives in the record.
    EXPECT_EQ(db_->InsertRecord(item), 1);
    EXPECT_EQ(item.Id, 1);
    item.Code = "B";
    // The record still carries Id 1 from the first insert. A plain insert ignores a generated key,
    // so this makes a second row and overwrites Id with 2 instead of failing on a duplicate.
    EXPECT_EQ(db_->InsertRecord(item), 1);
    EXPECT_EQ(item.Id, 2);
    EXPECT_EQ(Count("Item"), 2);

    Counter counter;
    EXPECT_EQ(db_->InsertRecord(counter), 1);  // a row of default values
    EXPECT_EQ(counter.Id, 1);
    // A reference to no record inserts nothing and is not an error.
    EXPECT_EQ(db_->InsertRecord(RecordRef(), Counter::Describe()), 0);
}

TEST_F(WritesTest, KeyIsStoredOnlyWhenARowWasInserted) {
    Item first = MakeItem("A");
    db_->InsertRecord(first);
    Line line;
    db_->InsertRecord(line);  // the connection's last row id now belongs to another table
    Item duplicate = MakeItem("A");
    // The duplicate code makes SQLite skip the row. Its last row id is still 1, from the Line
    // above, so copying it without looking at the row count would give this record a key that
    // belongs to something else.
    EXPECT_EQ(db_->InsertRecord(duplicate, "OR IGNORE"), 0);
    EXPECT_EQ(duplicate.Id, 0);
}

TEST_F(WritesTest, UpsertReplacesByKeyAndInsertsRecordsWithoutKey) {
    Item item = MakeItem("A", 1);
    db_->InsertRecord(item);
    item.Stock = 5;
    // Id is 1 by now, so the existing row is replaced and the count stays at 1.
    EXPECT_EQ(db_->UpsertRecord(item), 1);
    EXPECT_EQ(Count("Item"), 1);
    EXPECT_EQ(db_->GetByKey<Item>(item.Id).Stock, 5);

    // A key still at zero means a new record, never row 0.
    Item fresh = MakeItem("B");
    // The modifier also works in lower case. Because Id is 0, the key is left to SQLite, which
    // gives 2; the upsert below gets 3 in the same way.
    EXPECT_EQ(db_->InsertRecord(fresh, "or replace"), 1);
    EXPECT_EQ(fresh.Id, 2);
    Item again = MakeItem("C");
    EXPECT_EQ(db_->UpsertRecord(again), 1);
    EXPECT_EQ(again.Id, 3);
    EXPECT_EQ(Count("Item"), 3);
    EXPECT_FALSE(db_->FindByKey<Item>(std::int64_t{0}));
}

TEST_F(WritesTest, AutoGuidKeyIsFilledOnlyWhenEmpty) {
    Tag empty;
    db_->InsertRecord(empty);
    EXPECT_FALSE(empty.Id.IsEmpty());
    Tag given;
    // A key chosen by the caller is stored as it is, and the record keeps it.
    given.Id = Guid::NewGuid();
    const Guid chosen = given.Id;
    db_->InsertRecord(given);
    EXPECT_EQ(given.Id, chosen);
    EXPECT_EQ(db_->GetByKey<Tag>(chosen).Id, chosen);

    OptionalTag missing;
    db_->InsertRecord(missing);
    ASSERT_TRUE(missing.Id);
    EXPECT_FALSE(missing.Id->IsEmpty());
}

TEST_F(WritesTest, RequiredColumnsWithoutValueAreListed) {
    Item item;
    item.Name = "no code, no stock";
    auto insert = Thrown<RequiredValueException>([&] { db_->InsertRecord(item); });
    EXPECT_EQ(insert.ResultCode(), SqliteResultCode::Constraint);
    // All the missing columns are named in one go, in the order of the properties. Name is absent
    // from the list because it has a value and is not required.
    EXPECT_EQ(MissingNames(insert), (std::vector<std::string>{"Code", "Stock"}));

    Item stored = MakeItem("A");
    db_->InsertRecord(stored);
    // Code still has its value, so the update reports Stock alone.
    stored.Stock.reset();
    auto update = Thrown<RequiredValueException>([&] { db_->UpdateRecord(stored); });
    EXPECT_EQ(MissingNames(update), (std::vector<std::string>{"Stock"}));

    // The cached statement was reset and still works.
    Item good = MakeItem("B");
    EXPECT_EQ(db_->InsertRecord(good), 1);
}

TEST_F(WritesTest, UniqueViolationIsAPlainConstraintFailure) {
    Item a = MakeItem("A"), b = MakeItem("A");
    db_->InsertRecord(a);
    try {
        db_->InsertRecord(b);
        ADD_FAILURE() << "no failure";
    } catch (const RequiredValueException&) {
        ADD_FAILURE() << "not a missing value";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.ResultCode(), SqliteResultCode::Constraint);
        EXPECT_STREQ(e.what(), "Constraint");
    }
}

TEST_F(WritesTest, InsertManyIsAllOrNothing) {
    std::vector<Item> items{MakeItem("A"), MakeItem("B"), MakeItem("C")};
    // The middle record fails, so one row is already inserted when the error comes. That row must
    // be rolled back, and the id given to its record taken back.
    items[1].Stock.reset();
    auto e = Thrown<RequiredValueException>([&] { db_->InsertMany(items); });
    EXPECT_EQ(MissingNames(e), (std::vector<std::string>{"Stock"}));
    EXPECT_EQ(Count("Item"), 0);
    EXPECT_EQ(db_->TransactionDepth(), 0);
    EXPECT_EQ(items[0].Id, 0);  // no record keeps the id of a rolled-back row

    items[1].Stock = 2;
    EXPECT_EQ(db_->InsertMany(items), 3);
    // The rollback also freed the ids, so the second attempt numbers its rows 1, 2 and 3.
    EXPECT_EQ(items[2].Id, 3);
    EXPECT_EQ(db_->InsertMany(std::vector<Item>{}), 0);
    EXPECT_EQ(db_->InsertMany(std::vector<Line>(2), Line::Describe()), 2);
}

// Records made one at a time, one object refilled for each: every row holds the values it had when
// it was handed over, and a walk that fails at any point leaves no row of the call.
TEST_F(WritesTest, InsertManyOfAWalkInsertsEachRecordAsItIsMade) {
    // Makes a walk over the codes that throws before record throwAt, or after the last one if
    // throwAt equals their number. An empty throwAt equals no index, so that walk runs to its end.
    const auto walkOf = [](std::vector<std::string> codes, std::optional<std::size_t> throwAt) {
        return [codes, throwAt](const std::function<void(Item&)>& insert) {
            // One object serves for all records, so from the second round on it comes with the Id
            // of the row before. The insert must not take that for a key to use.
            Item item;
            for (std::size_t i = 0; i < codes.size(); ++i) {
                if (throwAt == i) throw std::runtime_error("malformed");
                item.Code = codes[i];
                item.Name = "name of " + codes[i];
                item.Stock = static_cast<std::int32_t>(i);
                insert(item);
            }
            if (throwAt == codes.size()) throw std::runtime_error("malformed at the end");
        };
    };
    EXPECT_EQ(db_->InsertMany<Item>(walkOf({"A", "B", "C"}, std::nullopt)), 3);
    const auto stored = db_->QueryRecords<Item>(R"(SELECT * FROM "Item" ORDER BY "Id")");
    ASSERT_EQ(stored.size(), 3U);
    // Row i must have Id i + 1, the letter i places after A and stock i: the third row is 3, C and
    // 2. Had the rows been read only after the walk, all would show the last record.
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].Id, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(stored[i].Code, std::string(1, static_cast<char>('A' + i)));
        EXPECT_EQ(stored[i].Name, "name of " + *stored[i].Code);
        EXPECT_EQ(stored[i].Stock, static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(db_->InsertMany<Item>(walkOf({}, std::nullopt)), 0);
    // Beside the walk, an empty list in braces still names the list forms.
    EXPECT_EQ(db_->InsertMany<std::vector<Item>>({}), 0);
    EXPECT_EQ(db_->InsertMany<std::vector<Item>>({}, sql::ReplaceModifierText), 0);
    EXPECT_EQ(db_->InsertMany<std::vector<Item>>({}, Item::Describe()), 0);
    EXPECT_EQ(Count("Item"), 3);

    // With two codes, 0 fails before any insert, 1 after D is in, and 2 after both are in. The
    // count at the end is still 3, so none of them stayed.
    for (const std::size_t throwAt : {0, 1, 2}) {
        EXPECT_THROW(db_->InsertMany<Item>(walkOf({"D", "E"}, throwAt)), std::runtime_error) << throwAt;
        EXPECT_EQ(db_->TransactionDepth(), 0);
    }
    // A failed insert (the code is unique) rolls back the rows before it as well.
    EXPECT_THROW(db_->InsertMany<Item>(walkOf({"F", "A"}, std::nullopt)), DatabaseException);
    EXPECT_EQ(Count("Item"), 3);
}

TEST_F(WritesTest, ARunOfInsertsPreparesTheStatementOnce) {
    // The lines have no text, so each insert binds NULL and still counts as a run.
    std::vector<Line> lines(5);
    for (auto& line : lines) db_->InsertRecord(line);
    // Only the cached insert statement is still prepared on the connection, and it ran five times.
    sqlite3_stmt* only = sqlite3_next_stmt(db_->Handle(), nullptr);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(sqlite3_next_stmt(db_->Handle(), only), nullptr);
    // SQLite keeps this count per statement, and the last argument of 0 reads it without resetting
    // it. Five runs on the one statement rule out that it was prepared anew.
    EXPECT_EQ(sqlite3_stmt_status(only, SQLITE_STMTSTATUS_RUN, 0), 5);
    EXPECT_TRUE(db_->MapType<Line>().GetInsertStatement(*db_, "").IsPrepared());
}

TEST_F(WritesTest, CachedStatementKeepsWhatItBindsUntilBoundOver) {
    // Code, Name, Stock; texts long enough to live on the heap, and gone from the caller once bound.
    CachedInsertStatement& insert = db_->MapType<Item>().GetInsertStatement(*db_, "");
    const std::string name = "a name long enough to need its own buffer";
    // The list is a temporary that ends with this line, so whatever the next run reuses has to be
    // the statement's own copy.
    EXPECT_EQ(insert.Run({std::string("first code, also long enough to matter"), name, std::int32_t{4}}), 1);
    // Positions a run does not reach keep the values bound before.
    EXPECT_EQ(insert.Run({std::string("second code, also long enough to matter")}), 1);

    const auto items = db_->QueryRecords<Item>("select * from Item order by Id");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Code, "second code, also long enough to matter");
    EXPECT_EQ(items[1].Name, name);
    EXPECT_EQ(items[1].Stock, 4);
}

// A run of views binds a record's texts where they lie; once they are gone, no position may still
// point into them.
TEST_F(WritesTest, ARunOfViewsBindsEveryPositionAndLeavesNoneForLaterRuns) {
    // Fetched once and run six times. The rules differ by kind of run: values stay bound for later
    // runs, while views are cleared because the texts they point to may be gone.
    CachedInsertStatement& insert = db_->MapType<Note>().GetInsertStatement(*db_, "");
    {
        // These texts outlive the three runs of views but not the block, so a position still
        // pointing at them would be read after their end by the runs further down.
        const std::string title = "a title long enough to need its own buffer";
        const std::string body = "a body long enough to need its own buffer as well";
        const std::vector<ValueView> all = {ValueView(title), ValueView(body), ValueView(Value(std::int32_t{7}))};
        // The first argument is the number of views, and the function is asked for the view at
        // each position.
        EXPECT_EQ(insert.RunViews(all.size(), [&](std::size_t i) -> const ValueView& { return all[i]; }), 1);
        // Positions beyond the views are NULL, not what was bound before.
        EXPECT_EQ(insert.RunViews(1, [&](std::size_t) { return ValueView(body); }), 1);
        EXPECT_EQ(insert.RunViews(all.size(), [&](std::size_t i) -> const ValueView& { return all[i]; }), 1);
    }
    // Positions that a run of values does not reach are NULL once views were bound.
    EXPECT_EQ(insert.Run({std::string("third")}), 1);
    // Binds all three positions as values, so from here on there is something that may be kept.
    EXPECT_EQ(insert.Run({std::string("fourth"), std::string("kept"), std::int32_t{2}}), 1);
    // The run before was one of values, so Body and Size stay at "kept" and 2. After the runs of
    // views, "third" got NULL in the same two places.
    EXPECT_EQ(insert.Run({std::string("fifth")}), 1);

    const auto notes = db_->QueryRecords<Note>("select * from Note order by Id");
    // Rows 0 and 2 come from the full runs of views, row 1 from the short one, and rows 3 to 5
    // from the runs of values.
    ASSERT_EQ(notes.size(), 6u);
    const std::optional<std::string> body = "a body long enough to need its own buffer as well";
    EXPECT_EQ(notes[0].Title, "a title long enough to need its own buffer");
    EXPECT_EQ(notes[0].Body, body);
    EXPECT_EQ(notes[0].Size, 7);
    EXPECT_EQ(notes[1].Title, body);
    EXPECT_EQ(notes[1].Body, std::nullopt);
    EXPECT_EQ(notes[1].Size, std::nullopt);
    EXPECT_EQ(notes[3].Title, "third");
    EXPECT_EQ(notes[3].Body, std::nullopt);
    EXPECT_EQ(notes[3].Size, std::nullopt);
    EXPECT_EQ(notes[5].Title, "fifth");
    EXPECT_EQ(notes[5].Body, "kept");
    EXPECT_EQ(notes[5].Size, 2);
}

// Inserts read the record's values as the statement binds them: texts in place, date-times as text.
TEST_F(WritesTest, InsertsStoreWhatTheRecordHoldsAndLeaveItAsItWas) {
    std::vector<Note> notes(3);
    notes[0].Title = std::string(300, 't');
    // The length is given because the text has a zero byte inside: 4 letters, the zero and 6 more
    // letters make 11. Without it the text would end after the first word.
    notes[0].Body = std::string("zero\0inside", 11);
    // An empty text and the number 0 are values and must come back as such, not as NULL. The third
    // note has no values at all and covers the other side.
    notes[1].Title = "";
    notes[1].Size = 0;
    // Copied before the insert, because the insert writes the new ids into the notes and might
    // disturb more than that.
    const std::vector<Note> before = notes;
    EXPECT_EQ(db_->InsertMany(notes), 3);
    const auto read = db_->QueryRecords<Note>("select * from Note order by Id");
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(notes[i].Title, before[i].Title);
        EXPECT_EQ(read[i].Title, before[i].Title) << i;
        EXPECT_EQ(read[i].Body, before[i].Body) << i;
        EXPECT_EQ(read[i].Size, before[i].Size) << i;
        // The id is compared with the record after the insert, not with the copy, where it is
        // still 0.
        EXPECT_EQ(read[i].Id, notes[i].Id) << i;
    }
}

// An insert reads a data member where the record holds it, and any other property through its
// accessors; a record of another type than the one named is refused before anything is bound.
TEST_F(WritesTest, InsertsReadEveryKindOfPropertyFromTheRecord) {
    std::vector<Stamped> records(2);
    records[0].Origin = "first";
    records[0].Version = -7;
    // Dark is -2, so the enumeration has to keep its sign through the integer column.
    records[0].Tone = Shade::Dark;
    records[0].Seen = DateTime(2024, 2, 29, 23, 59, 58);
    records[0].hidden = "behind an accessor";
    // Everything else in this record stays at its default, so it also checks a missing text and a
    // missing date-time.
    records[1].hidden = "second";
    // Copied before any insert, so its Id is still 0. It differs from the first record only in the
    // missing Origin.
    Stamped alone = records[0];
    alone.Origin.reset();
    EXPECT_EQ(db_->InsertMany(records), 2);
    EXPECT_EQ(db_->InsertRecord(alone), 1);
    const auto read = db_->QueryRecords<Stamped>("select * from Stamped order by Id");
    ASSERT_EQ(read.size(), 3u);
    // The pointers lead to the inserted records themselves, whose ids have been filled in by now,
    // in the order in which the rows were made.
    const Stamped* expected[] = {&records[0], &records[1], &alone};
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].Id, expected[i]->Id) << i;
        EXPECT_EQ(read[i].Origin, expected[i]->Origin) << i;
        EXPECT_EQ(read[i].Version, expected[i]->Version) << i;
        EXPECT_EQ(read[i].Tone, expected[i]->Tone) << i;
        EXPECT_EQ(read[i].Seen, expected[i]->Seen) << i;
        EXPECT_EQ(read[i].hidden, expected[i]->hidden) << i;
    }

    Note note;
    // The description names another type than the record. Reading a Note through members of
    // Stamped would touch the wrong memory, so both insert forms have to refuse it.
    EXPECT_THROW(db_->InsertRecord(RecordRef(note), Stamped::Describe()), ArgumentError);
    std::vector<Note> notes(1);
    EXPECT_THROW(db_->InsertMany(notes, Stamped::Describe()), ArgumentError);
    // Neither refused call left a row, in the table named or in the one that fits the record.
    EXPECT_EQ(Count("Stamped"), 3);
    EXPECT_EQ(Count("Note"), 0);
}

TEST_F(WritesTest, UpdatesAndDeletesGoByKey) {
    Item item = MakeItem("A");
    db_->InsertRecord(item);
    item.Name = "renamed";
    EXPECT_EQ(db_->UpdateRecord(item), 1);
    EXPECT_EQ(db_->GetByKey<Item>(item.Id).Name, "renamed");
    Item ghost = MakeItem("Z");
    ghost.Id = 99;
    // A key that matches no row is not an error; it shows only in the count of 0.
    EXPECT_EQ(db_->UpdateRecord(ghost), 0);
    // The result adds up the rows changed: 1 for the item and 0 for the ghost.
    EXPECT_EQ(db_->UpdateMany(std::vector<Item>{item, ghost}), 1);

    EXPECT_EQ(db_->DeleteByKey<Item>(std::int64_t{99}), 0);
    EXPECT_EQ(db_->DeleteRecord(item), 1);
    // The only row was deleted just before, so nothing is left to count.
    EXPECT_EQ(db_->DeleteAllRecords<Item>(), 0);
    // Getting a record insists that it exists and throws otherwise; finding it returns an empty
    // result for the same key.
    EXPECT_THROW(db_->GetByKey<Item>(item.Id), InvalidOperationError);
    EXPECT_FALSE(db_->FindByKey<Item>(item.Id));

    Line line;
    // Without a key there is no way to tell which row is meant, so the call is refused as
    // unsupported. KeyOnly below does have a key but no column to set, and its update fails as a
    // database error instead.
    EXPECT_THROW(db_->UpdateRecord(line), NotSupportedError);
    EXPECT_THROW(db_->DeleteRecord(line), NotSupportedError);
    KeyOnly keyOnly;
    db_->InsertRecord(keyOnly);
    EXPECT_THROW(db_->UpdateRecord(keyOnly), DatabaseException);
}

TEST_F(WritesTest, TablesWithoutKeyAreFoundByRowId) {
    Line a, b;
    b.Text = "second";
    db_->InsertRecord(a);
    db_->InsertRecord(b);
    // SQLite numbers the rows of such a table itself, from 1, so the second insert is row 2.
    EXPECT_EQ(db_->GetByKey<Line>(std::int64_t{2}).Text, "second");
    // This form takes a map in place of a type and returns the record in a std::any, which is
    // empty if no row matches.
    const std::any found = db_->FindByKey(std::int64_t{3}, db_->MapType<Line>());
    EXPECT_FALSE(found.has_value());
}

TEST_F(WritesTest, FirstMatchGoesThroughATypedQuery) {
    std::vector<Item> items{MakeItem("A", 5), MakeItem("B", 7)};
    db_->InsertMany(items);
    // Only B has a stock of 7. No item has 8, so below the find form comes back empty and the get
    // form throws.
    EXPECT_EQ(db_->GetFirstMatch<Item>(Where<Item>(Column(&Item::Stock) == 7)).Code, "B");
    EXPECT_FALSE(db_->FindFirstMatch<Item>(Where<Item>(Column(&Item::Stock) == 8)));
    EXPECT_THROW(db_->GetFirstMatch<Item>(Where<Item>(Column(&Item::Stock) == 8)), InvalidOperationError);
    EXPECT_EQ(db_->RecordsOf<Item>().CountRows(), 2);
}

}  // namespace
}  // namespace quillmere::mapping
