#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <limits>
#include <utility>

#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;
using testing::Thrown;

// A record whose auto-number key has the integer type K.
template <class K>
struct Keyed {
    K Id{};
    std::optional<std::string> Code;

    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Keyed>("Keyed_" + std::string(KindName(ValueTypeOf<K>().Kind)).substr(5))
                .Property(QUILLMERE_MEMBER(Keyed, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Keyed, Code), UniqueIndexMemberAttribute{})
                .Build();
        return d;
    }
};

// Other work of the same transaction, which a refused key must not undo.
struct Earlier {
    std::optional<std::string> Text;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Earlier>("Earlier").Property(QUILLMERE_MEMBER(Earlier, Text)).Build();
        return d;
    }
};

// How the record is written.
enum class Write { Alone, InOpenTransaction, InsideSavepoint, InsertMany, Upsert, UpsertReplacingSeed };

const std::pair<Write, const char*> Writes[] = {
    {Write::Alone, "alone"},
    {Write::InOpenTransaction, "in an open transaction"},
    {Write::InsideSavepoint, "inside a savepoint"},
    {Write::InsertMany, "InsertMany"},
    {Write::Upsert, "upsert"},
    {Write::UpsertReplacingSeed, "upsert that replaces the seed row"},
};

class GeneratedKeyRangeTest : public DatabaseTest {
  protected:
    void SetUp() override {
        db_ = Open();
        db_->EnsureTable<Earlier>();
    }

    // Runs SQL on the connection's handle, unseen by the layer.
    static void Exec(RecordDatabase& db, const std::string& sql) {
        char* error = nullptr;
        const int result = sqlite3_exec(db.Handle(), sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(result, SQLITE_OK) << sql << ": " << (error != nullptr ? error : "");
        sqlite3_free(error);
    }

    std::int32_t Count(const std::string& table, const std::string& where = "1") {
        return db_->ExecuteSqlScalar<std::int32_t>("select count(*) from " + table + " where " + where);
    }

    // For every seed row id: the largest row id of the table is the seed, so SQLite hands out seed + 1.
    // It must land in the key exactly when K's range holds it; otherwise nothing of the insert stays.
    template <class K>
    void CheckKeyType() {
        using Limits = std::numeric_limits<K>;
        constexpr std::int64_t min = Limits::min(), max = Limits::max();
        std::vector<std::int64_t> seeds{-100, -2, max - 1};
        if constexpr (min > std::numeric_limits<std::int64_t>::min() + 1) {
            seeds.push_back(min - 1);  // gives min
            seeds.push_back(min - 2);
        }
        if constexpr (max < std::numeric_limits<std::int64_t>::max()) seeds.push_back(max);  // gives max + 1

        const RecordDescription& type = Keyed<K>::Describe();
        const std::string table = type.SimpleName();
        for (const auto& [write, writeName] : Writes) {
            for (const std::int64_t seed : seeds) {
                const std::string where = table + ", " + writeName + ", seed " + std::to_string(seed);
                // Without AUTOINCREMENT, as an earlier version may have made it: SQLite then hands
                // out the largest row id + 1, negative ones included.
                db_->ExecuteSql("drop table if exists " + table);
                db_->ExecuteSql("create table " + table + " (Id integer primary key, Code varchar unique)");
                db_->ExecuteSql("delete from Earlier");
                db_->ExecuteSql("insert into " + table + "(Id, Code) values (?, 'seed')", {seed});

                const std::int64_t next = seed + 1;
                const bool fits = std::in_range<K>(next);
                Keyed<K> record;
                record.Code = write == Write::UpsertReplacingSeed ? "seed" : "new";
                Earlier earlier;
                earlier.Text = "earlier";
                std::vector<Keyed<K>> many{record};

                auto run = [&]() -> std::int32_t {
                    switch (write) {
                        case Write::Alone:
                        case Write::InOpenTransaction:
                        case Write::InsideSavepoint:
                            return db_->InsertRecord(record);
                        case Write::InsertMany:
                            return db_->InsertMany(many);
                        case Write::Upsert:
                        case Write::UpsertReplacingSeed:
                            return db_->UpsertRecord(record);
                    }
                    return -1;
                };
                const bool outerTransaction =
                    write == Write::InOpenTransaction || write == Write::InsideSavepoint;
                if (write == Write::InOpenTransaction) db_->StartTransaction();
                if (write == Write::InsideSavepoint) db_->MarkSavepoint();
                if (outerTransaction) db_->InsertRecord(earlier);
                const std::int32_t depth = db_->TransactionDepth();

                std::int32_t count = -1;
                std::optional<std::string> refusal;
                try {
                    count = run();
                } catch (const ArgumentError& e) {
                    refusal = e.what();
                }
                if (fits) {
                    EXPECT_EQ(refusal, std::nullopt) << where;
                    EXPECT_EQ(count, 1) << where;
                    const K stored = write == Write::InsertMany ? many[0].Id : record.Id;
                    EXPECT_EQ(static_cast<std::int64_t>(stored), next) << where;
                    EXPECT_EQ(Count(table, "Id = " + std::to_string(next)), 1) << where;
                } else {
                    ASSERT_TRUE(refusal) << where;
                    EXPECT_NE(refusal->find(std::to_string(next)), std::string::npos) << where << *refusal;
                    // The refused row is gone and the seed row is back, whatever the insert replaced.
                    EXPECT_EQ(Count(table), 1) << where;
                    EXPECT_EQ(Count(table, "Id = " + std::to_string(seed) + " and Code = 'seed'"), 1)
                        << where;
                }
                // A refused key undoes only its own insert: what was open stays open.
                EXPECT_EQ(db_->TransactionDepth(), depth) << where;
                EXPECT_EQ(sqlite3_get_autocommit(db_->Handle()) != 0, depth == 0) << where;
                if (outerTransaction) {
                    EXPECT_EQ(Count("Earlier"), 1) << where;
                    db_->RollbackTransaction();
                }
            }
        }
    }

    std::unique_ptr<RecordDatabase> db_;
};

TEST_F(GeneratedKeyRangeTest, RowIdsLandInEveryIntegerKeyWhoseRangeHoldsThemAndOthersAreUndone) {
    CheckKeyType<std::int8_t>();
    CheckKeyType<std::uint8_t>();
    CheckKeyType<std::int16_t>();
    CheckKeyType<std::uint16_t>();
    CheckKeyType<std::int32_t>();
    CheckKeyType<std::uint32_t>();
    CheckKeyType<std::int64_t>();
    // The statements the inserts keep prepared are let go of when the database closes.
    EXPECT_NO_THROW(db_->CloseDatabase());
}

// In a transaction, an insert learns the row id that the next one into its table gets, and the next
// insert then runs without a savepoint of its own when that id fits the key. Whatever happens after
// such inserts that hands out a larger id, seen by the layer or not, the id that does not fit is
// still refused with nothing of its insert left, and what came before is kept.
TEST_F(GeneratedKeyRangeTest, ARowIdRefusedAfterAnotherInsertOfTheRunLeavesNothingWhateverRanBetween) {
    using Record = Keyed<std::int16_t>;
    const std::string table = Record::Describe().SimpleName();
    constexpr std::int64_t last = std::numeric_limits<std::int16_t>::max();
    const auto other = Open();
    struct Case {
        const char* Name;
        // Runs in the transaction before the first insert; its result goes to `between`.
        std::function<std::string(RecordDatabase&)> Before;
        // Runs after the second insert; afterwards SQLite hands out last + 1.
        std::function<void(RecordDatabase&, const std::string&)> Between;
    };
    const auto insertLast = [&](const char* code) {
        return "insert into " + table + "(Id, Code) values (" + std::to_string(last) + ", '" + code + "')";
    };
    const Case cases[] = {
        {"the run reaches the end of the key's range",
         [&](RecordDatabase& db) {
             db.ExecuteSql(insertLast("seed"));
             db.ExecuteSql("delete from " + table);
             db.ExecuteSql("insert into " + table + "(Id, Code) values (?, 'seed')", {last - 2});
             return std::string();
         },
         [](RecordDatabase&, const std::string&) {}},
        {"a rollback to a savepoint brings back a larger row id",
         [&](RecordDatabase& db) {
             db.ExecuteSql(insertLast("seed"));
             std::string savepoint = db.MarkSavepoint();
             db.ExecuteSql("delete from " + table);
             return savepoint;
         },
         [](RecordDatabase& db, const std::string& savepoint) { db.RollbackToSavepoint(savepoint); }},
        {"SQL run on the connection's handle adds a larger row id",
         [](RecordDatabase&) { return std::string(); },
         [&](RecordDatabase& db, const std::string&) {
             ASSERT_EQ(sqlite3_exec(db.Handle(), insertLast("handle").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         }},
        {"the second insert's trigger adds a larger row id",
         [&](RecordDatabase& db) {
             db.ExecuteSql("create trigger Adds after insert on " + table + " when new.Code = 'second' begin " +
                           insertLast("trigger") + "; end");
             return std::string();
         },
         [](RecordDatabase&, const std::string&) {}},
        {"the refused insert's own trigger adds a larger row id before its row gets one",
         [&](RecordDatabase& db) {
             db.ExecuteSql("create trigger Plants before insert on " + table + " when new.Code = 'refused' begin " +
                           insertLast("trigger") + "; end");
             return std::string();
         },
         [](RecordDatabase&, const std::string&) {}},
        {"another connection writes between two transactions",
         [](RecordDatabase&) { return std::string(); },
         [&](RecordDatabase& db, const std::string&) {
             db.CommitTransaction();
             other->ExecuteSql(insertLast("other"));
             db.StartTransaction();
         }},
        {"a rollback to a savepoint on the handle brings back a larger row id",
         [&](RecordDatabase& db) {
             db.ExecuteSql(insertLast("seed"));
             Exec(db, "savepoint raw; delete from " + table);
             return std::string();
         },
         [&](RecordDatabase& db, const std::string&) { Exec(db, "rollback to raw; release raw"); }},
        {"another connection writes between a commit and a begin on the handle",
         [](RecordDatabase&) { return std::string(); },
         [&](RecordDatabase& db, const std::string&) {
             Exec(db, "commit");
             other->ExecuteSql(insertLast("other"));
             Exec(db, "begin");
         }},
    };
    for (const Case& test : cases) {
        // Without AUTOINCREMENT, so that the largest row id alone decides the next one.
        db_->ExecuteSql("drop table if exists " + table);
        db_->ExecuteSql("create table " + table + " (Id integer primary key, Code varchar unique)");
        db_->ExecuteSql("delete from Earlier");
        db_->StartTransaction();
        Earlier earlier;
        db_->InsertRecord(earlier);
        const std::string before = test.Before(*db_);
        // The first insert of the run teaches the next row id, the second one skips its savepoint.
        Record first, second;
        first.Code = "first";
        second.Code = "second";
        ASSERT_EQ(db_->InsertRecord(first), 1) << test.Name;
        ASSERT_EQ(db_->InsertRecord(second), 1) << test.Name;
        test.Between(*db_, before);
        const std::int32_t depth = db_->TransactionDepth();
        // Counted on the handle: a statement of the layer would make the insert below forget what the
        // first one taught it.
        std::int64_t rows = -1;
        const auto counted = [](void* into, int, char** values, char**) {
            *static_cast<std::int64_t*>(into) = std::stoll(values[0]);
            return 0;
        };
        ASSERT_EQ(sqlite3_exec(db_->Handle(), ("select count(*) from " + table).c_str(), counted, &rows, nullptr),
                  SQLITE_OK);

        Record refused;
        refused.Code = "refused";
        const auto e = Thrown<ArgumentError>([&] { db_->InsertRecord(refused); });
        EXPECT_NE(std::string(e.what()).find(std::to_string(last + 1)), std::string::npos) << test.Name << e.what();
        EXPECT_EQ(refused.Id, 0) << test.Name;
        EXPECT_EQ(Count(table), rows) << test.Name;
        EXPECT_EQ(Count(table, "Code = 'refused'"), 0) << test.Name;
        EXPECT_EQ(db_->TransactionDepth(), depth) << test.Name;
        EXPECT_EQ(sqlite3_get_autocommit(db_->Handle()), 0) << test.Name;
        db_->CommitTransaction();
        EXPECT_EQ(Count("Earlier"), 1) << test.Name;
    }
}

// The table exists only in an attached file, whose trigger adds row 2^60 before the probe's row gets
// its id: however many inserts of the run came before, the probe's row id is refused and nothing of
// its insert stays, the trigger's row and the table's sequence included.
TEST_F(GeneratedKeyRangeTest, ARowIdRefusedInATableOfAnAttachedFileLeavesNothing) {
    using Record = Keyed<std::int32_t>;
    const std::string table = Record::Describe().SimpleName();
    const std::string planted = std::to_string(std::int64_t{1} << 60);
    db_->ExecuteSql("attach database ? as aux", {PathOf("aux.db")});
    db_->ExecuteSql("create table aux." + table + " (Id integer primary key autoincrement, Code varchar unique)");
    db_->ExecuteSql("create trigger aux.Plants before insert on " + table + " when new.Code = 'probe' begin insert into " +
                    table + "(Id, Code) values (" + planted + ", 'planted'); end");
    db_->StartTransaction();
    for (const char* code : {"a", "b", "c"}) {
        Record record;
        record.Code = code;
        ASSERT_EQ(db_->InsertRecord(record), 1) << code;
    }
    Record probe;
    probe.Code = "probe";
    const auto e = Thrown<ArgumentError>([&] { db_->InsertRecord(probe); });
    EXPECT_NE(std::string(e.what()).find(std::to_string((std::int64_t{1} << 60) + 1)), std::string::npos) << e.what();
    EXPECT_EQ(probe.Id, 0);
    EXPECT_EQ(Count("aux." + table), 3);
    Record next;
    next.Code = "d";
    ASSERT_EQ(db_->InsertRecord(next), 1);
    EXPECT_EQ(next.Id, 4);
    db_->CommitTransaction();
    EXPECT_EQ(Count("aux." + table), 4);
}

// A record whose key is a GUID the insert makes.
struct GuidKeyed {
    Guid Id;
    std::optional<std::string> Code;

    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<GuidKeyed>("GuidKeyed")
                .Property(QUILLMERE_MEMBER(GuidKeyed, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(GuidKeyed, Code))
                .Build();
        return d;
    }
};

// An insert that SQLite takes but cannot commit (another connection is reading) is undone: the
// record must not claim a row that is not there, so its key stays as it was, whatever the key's type
// and whichever write made it.
TEST_F(GeneratedKeyRangeTest, AnInsertThatCannotCommitLeavesTheRecordAsItWas) {
    Earlier earlier;
    db_->InsertRecord(earlier);
    db_->SetLockWaitTimeout(TimeSpan());
    const auto reader = Open();
    const auto check = [&]<class R>(const char* type, R initial, auto keyOf) {
        const RecordDescription& description = R::Describe();
        db_->EnsureTable(description);
        const std::string table = description.SimpleName();
        for (const auto& [write, writeName] : Writes) {
            if (write == Write::InOpenTransaction || write == Write::InsideSavepoint ||
                write == Write::UpsertReplacingSeed)
                continue;  // those commit nothing themselves
            const std::string where = std::string(type) + ", " + writeName;
            R record = initial;
            std::vector<R> many{initial, initial};
            {
                auto reading = reader->QueryRecordsLazily<Earlier>("select * from Earlier");
                auto row = reading.begin();
                const auto e = Thrown<DatabaseException>([&] {
                    if (write == Write::Alone)
                        db_->InsertRecord(record);
                    else if (write == Write::Upsert)
                        db_->UpsertRecord(record);
                    else
                        db_->InsertMany(many);
                });
                EXPECT_EQ(e.PrimaryResultCode(), SqliteResultCode::Busy) << where << ": " << e.what();
            }
            EXPECT_EQ(keyOf(record), keyOf(initial)) << where;
            for (const R& one : many) EXPECT_EQ(keyOf(one), keyOf(initial)) << where;
            EXPECT_EQ(Count(table), 0) << where;
            EXPECT_EQ(db_->TransactionDepth(), 0) << where;
        }
    };
    const auto number = [](const auto& record) { return static_cast<std::int64_t>(record.Id); };
    check("16-bit key", Keyed<std::int16_t>{}, number);
    check("32-bit key", Keyed<std::int32_t>{}, number);
    check("64-bit key", Keyed<std::int64_t>{}, number);
    check("GUID key", GuidKeyed{}, [](const GuidKeyed& record) { return record.Id; });
}

}  // namespace
}  // namespace quillmere::mapping
