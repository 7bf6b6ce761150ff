// Refused writes seen from beside them: the ways to the database that other tests leave out, reads
// and savepoints open on the same connection while a write is refused, writes that replace rows and
// then cannot commit.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "mapping/StoredRows.h"
#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;
using testing::Thrown;

// A record whose auto-number key has the integer type K; codes are unique.
template <class K>
struct Coded {
    K Id{};
    std::optional<std::string> Code;

    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Coded>("Coded" + std::to_string(static_cast<int>(ValueTypeOf<K>().Kind)))
                .Property(QUILLMERE_MEMBER(Coded, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Coded, Code), UniqueIndexMemberAttribute{})
                .Build();
        return d;
    }
};
using Wide = Coded<std::int64_t>;
using Tiny = Coded<std::int8_t>;

// A date-time beside a GUID key that the insert makes: both are bound as texts made on the way.
struct Stamp {
    Guid Id;
    std::optional<DateTime> When;

    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Stamp>("Stamp")
                .Property(QUILLMERE_MEMBER(Stamp, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Stamp, When))
                .Build();
        return d;
    }
};

class WriteRefusalNeighboursTest : public DatabaseTest {
  protected:
    void SetUp() override {
        db_ = Open();
        usualLimit_ = sqlite3_limit(db_->Handle(), SQLITE_LIMIT_LENGTH, -1);
    }
    void LimitLength(int limit) { sqlite3_limit(db_->Handle(), SQLITE_LIMIT_LENGTH, limit); }
    // The table's rows as "<id><code>,..." in key order.
    std::string Rows(const std::string& table) {
        return db_->ExecuteSqlScalar<std::string>(
            "select group_concat(Id || Code, ',') from (select * from \"" + table + "\" order by Id)");
    }
    template <class R>
    std::vector<R> Make(std::initializer_list<const char*> codes) {
        std::vector<R> records;
        for (const char* code : codes) records.emplace_back().Code = code;
        return records;
    }
    void ExpectNothingOpen(const std::string& where) {
        EXPECT_EQ(db_->TransactionDepth(), 0) << where;
        EXPECT_NE(sqlite3_get_autocommit(db_->Handle()), 0) << where;
    }

    std::unique_ptr<RecordDatabase> db_;
    int usualLimit_ = 0;
};

TEST_F(WriteRefusalNeighboursTest, ValuesTooLongForSqliteAreRefusedOnTheOtherWaysToTheDatabase) {
    db_->EnsureTable<Wide>();
    db_->EnsureTable<Stamp>();
    db_->ExecuteSql("create table Carried (a)");
    StoredRowWriter carried(*db_, "Carried", {"a"});
    auto stored = Make<Wide>({"a", "b", "c"});
    db_->InsertMany(stored);
    constexpr int Limit = 30;  // above a date-time's text, below a GUID's
    LimitLength(Limit);
    const std::string tooLong(Limit + 1, 'x');

    const auto tooBig = [&](const char* way, auto&& action) {
        const auto e = Thrown<DatabaseException>(action);
        EXPECT_EQ(e.ResultCode(), SqliteResultCode::TooBig) << way << ": " << e.what();
    };
    auto updated = stored;
    updated[0].Code = "changed";
    updated[1].Code = tooLong;
    tooBig("UpdateMany", [&] { db_->UpdateMany(updated); });
    tooBig("scalar argument", [&] {
        db_->ExecuteSqlScalar<std::int32_t>("select count(*) from Coded8 where Code = ?", {tooLong});
    });
    tooBig("query argument",
           [&] { db_->QueryRecords<Wide>("select * from Coded8 where Code = ?", {tooLong}); });
    auto named = db_->BuildStatement("update Coded8 set Code = :code");
    named->AddArgument(":code", tooLong);
    tooBig("named argument", [&] { named->RunNonQuery(); });
    tooBig("carried row", [&] { carried.Write(StoredRow{1, {tooLong}}); });
    tooBig("carried bytes", [&] { carried.Write(StoredRow{2, {Bytes(Limit + 1, 1)}}); });
    Stamp stamp;
    stamp.When = DateTime(2024, 2, 29);
    tooBig("made GUID", [&] { db_->InsertRecord(stamp); });
    EXPECT_TRUE(stamp.Id.IsEmpty());
    LimitLength(DateTime::TextLength - 1);
    tooBig("date-time argument",
           [&] { db_->ExecuteSql("insert into Stamp values ('s', ?)", {*stamp.When}); });

    LimitLength(usualLimit_);
    EXPECT_EQ(Rows("Coded8"), "1a,2b,3c");
    EXPECT_EQ(db_->ExecuteSqlScalar<std::int32_t>(
                  "select (select count(*) from Stamp) + (select count(*) from Carried)"),
              0);
    ExpectNothingOpen("after the refusals");
    // An argument beyond the statement's parameters is no value refused: it is left out.
    EXPECT_EQ(
        db_->ExecuteSql("update Coded8 set Code = ? where Id = 1", {std::string("A"), std::string("unused")}),
        1);
    EXPECT_EQ(Rows("Coded8"), "1A,2b,3c");
}

// A key refused while a read is open on the same connection undoes only its own insert: the read
// goes on to its last row, and the savepoints around stay open.
TEST_F(WriteRefusalNeighboursTest, ARefusedKeyLeavesReadsAndSavepointsOfTheConnectionAsTheyWere) {
    db_->EnsureTable<Wide>();
    auto sources = Make<Wide>({"a", "b", "c"});
    db_->InsertMany(sources);
    Tiny lost;
    EXPECT_THROW(db_->InsertRecord(lost), DatabaseException);  // no table yet
    ExpectNothingOpen("insert into a missing table");
    db_->ExecuteSql("create table Coded2 (Id integer primary key, Code varchar unique)");
    db_->ExecuteSql("insert into Coded2 values (126, 'seed')");

    for (const bool inTransaction : {false, true}) {
        const std::string where = inTransaction ? "in a transaction" : "alone";
        if (inTransaction) db_->StartTransaction();
        std::string read;
        for (const Wide& source : db_->QueryRecordsLazily<Wide>("select * from Coded8 order by Id")) {
            read += *source.Code;
            Tiny tiny;
            tiny.Code = *source.Code + where;
            if (source.Id == 1 && !inTransaction) {
                EXPECT_EQ(db_->InsertRecord(tiny), 1) << where;  // takes 127, the last id the key holds
                continue;
            }
            EXPECT_THROW(db_->InsertRecord(tiny), ArgumentError) << where;
            EXPECT_EQ(tiny.Id, 0) << where;
            auto many = Make<Wide>({"new", "a"});  // the second code is taken: all of the call goes
            EXPECT_THROW(db_->InsertMany(many), DatabaseException) << where;
            if (inTransaction) db_->StartTransaction();  // the failed batch rolled the transaction back
        }
        EXPECT_EQ(read, "abc") << where;
        if (inTransaction) db_->CommitTransaction();
        EXPECT_EQ(Rows("Coded2"), "126seed,127aalone") << where;
        EXPECT_EQ(Rows("Coded8"), "1a,2b,3c") << where;
        ExpectNothingOpen(where);
    }

    // Refused inside nested savepoints: the savepoints are still there to be released or rolled back.
    db_->ExecuteSql("delete from Coded2 where Id = 127");
    db_->StartTransaction();
    auto outer = Make<Wide>({"outer"});
    db_->InsertRecord(outer[0]);
    const std::string kept = db_->MarkSavepoint();
    const std::string inner = db_->MarkSavepoint();
    auto fits = Make<Tiny>({"fits", "refused"});
    EXPECT_EQ(db_->InsertRecord(fits[0]), 1);
    EXPECT_THROW(db_->InsertRecord(fits[1]), ArgumentError);
    EXPECT_EQ(db_->TransactionDepth(), 3);
    db_->ReleaseSavepoint(inner);
    db_->RollbackToSavepoint(kept);
    db_->CommitTransaction();
    EXPECT_EQ(Rows("Coded8"), "1a,2b,3c,4outer");
    EXPECT_EQ(Rows("Coded2"), "126seed");

    // A walk that catches the refusal goes on, and what it inserted besides stays.
    const std::int32_t count = db_->InsertMany<Tiny>([&](const std::function<void(Tiny&)>& insert) {
        Tiny first;
        first.Code = "first";
        insert(first);
        Tiny second;
        second.Code = "second";
        EXPECT_THROW(insert(second), ArgumentError);
        EXPECT_EQ(second.Id, 0);
        auto beside = Make<Wide>({"beside"});
        db_->InsertRecord(beside[0]);
    });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Rows("Coded2"), "126seed,127first");
    EXPECT_EQ(Rows("Coded8"), "1a,2b,3c,4outer,5beside");
    ExpectNothingOpen("after the walk");
}

// Writes that replace a row, then cannot commit because another connection reads: the replaced row
// is back, and no record claims a row that is not there.
TEST_F(WriteRefusalNeighboursTest, AReplacingWriteThatCannotCommitLeavesTheReplacedRow) {
    db_->EnsureTable<Wide>();
    auto reading = Make<Wide>({"read"});
    db_->InsertRecord(reading[0]);
    db_->SetLockWaitTimeout(TimeSpan());
    const auto reader = Open();
    const auto check = [&]<class R>(const R&) {
        db_->EnsureTable<R>();
        const std::string table = R::Describe().SimpleName();
        const std::pair<const char*, std::function<void(R&, R&, std::vector<R>&)>> writes[] = {
            {"upsert by key", [&](R& byKey, R&, std::vector<R>&) { db_->UpsertRecord(byKey); }},
            {"upsert by code", [&](R&, R& byCode, std::vector<R>&) { db_->UpsertRecord(byCode); }},
            {"replacing InsertMany",
             [&](R&, R&, std::vector<R>& many) { db_->InsertMany(many, "or replace"); }},
            {"update", [&](R& byKey, R&, std::vector<R>&) { db_->UpdateRecord(byKey); }},
        };
        for (const auto& [name, write] : writes) {
            const std::string where = table + ", " + name;
            db_->ExecuteSql("delete from " + table);
            db_->ExecuteSql("insert into " + table + " values (5, 'seed')");
            R byKey;
            byKey.Id = 5;
            byKey.Code = "changed";
            R byCode;
            byCode.Code = "seed";
            std::vector<R> many{byCode, byKey};
            {
                auto rows = reader->QueryRecordsLazily<Wide>("select * from Coded8");
                auto row = rows.begin();
                const auto e = Thrown<DatabaseException>([&] { write(byKey, byCode, many); });
                EXPECT_EQ(e.PrimaryResultCode(), SqliteResultCode::Busy) << where << ": " << e.what();
            }
            EXPECT_EQ(Rows(table), "5seed") << where;
            EXPECT_EQ(byKey.Id, 5) << where;
            EXPECT_EQ(byCode.Id, 0) << where;
            EXPECT_EQ(many[0].Id, 0) << where;
            ExpectNothingOpen(where);
        }
    };
    check(Coded<std::int16_t>{});
    check(Wide{});
}

TEST_F(WriteRefusalNeighboursTest, InsertManyThatIgnoresTakenCodesGivesKeysOnlyToTheRowsItAdded) {
    db_->EnsureTable<Wide>();
    auto taken = Make<Wide>({"b"});
    db_->InsertRecord(taken[0]);
    auto records = Make<Wide>({"a", "b", "c"});
    EXPECT_EQ(db_->InsertMany(records, "or ignore"), 2);
    EXPECT_EQ(records[1].Id, 0);
    for (const Wide& record : {records[0], records[2]})
        EXPECT_EQ(db_->GetByKey<Wide>(record.Id).Code, record.Code);
    EXPECT_EQ(db_->ExecuteSqlScalar<std::int32_t>("select count(*) from Coded8"), 3);
}

}  // namespace
}  // namespace quillmere::mapping
