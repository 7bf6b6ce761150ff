#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mapping/SqlLiterals.h"
#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;

// A record whose auto-number key has the number type K, optional or not.
template <class K>
struct NumberKeyed {
    K Id{};
    std::optional<std::string> Code;

    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<NumberKeyed>(TableName())
                .Property(QUILLMERE_MEMBER(NumberKeyed, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(NumberKeyed, Code), UniqueIndexMemberAttribute{})
                .Build();
        return d;
    }
    static std::string TableName() {
        const ValueTypeInfo type = ValueTypeOf<K>();
        std::string name(KindName(type.Kind));
        if (name.starts_with("std::")) name.erase(0, 5);
        return "NumberKeyed_" + name + (type.IsOptional ? "_optional" : "");
    }
};

// The key as a whole number; 0 for an optional key without value.
template <class K>
std::int64_t WholeNumberOf(const K& key) {
    if constexpr (requires { key.has_value(); })
        return key ? WholeNumberOf(*key) : 0;
    else if constexpr (std::is_same_v<K, Decimal>)
        return static_cast<std::int64_t>(key.ToDouble());
    else
        return static_cast<std::int64_t>(key);
}

enum class Write { Alone, InsideSavepoint, InsertMany, InsertManyWalking, UpsertReplacingSeed };

class GeneratedKeyPrecisionTest : public DatabaseTest {
  protected:
    void SetUp() override { db_ = Open(); }

    // A table made as an earlier version may have made it (an integer row id under the key, without
    // AUTOINCREMENT), holding one row whose id is `seed`: SQLite hands out seed + 1 next.
    template <class K>
    std::string SeededTable(std::int64_t seed) {
        const std::string table = NumberKeyed<K>::Describe().SimpleName();
        db_->ExecuteSql("drop table if exists " + table);
        db_->ExecuteSql("create table " + table + " (Id integer primary key, Code varchar unique)");
        db_->ExecuteSql("insert into " + table + " values (?, 'seed')", {seed});
        return table;
    }

    // Id and code of every row, by id: "1seed,2new".
    std::string Rows(const std::string& table) {
        return db_->ExecuteSqlScalar<std::string>("select group_concat(Id || Code) from (select * from " +
                                                  table + " order by Id)");
    }

    // K holds every integer of magnitude up to `limit` exactly, and not all beyond: a row id beyond
    // would land as a neighbouring number, so its insert is refused and undone, and only its own.
    template <class K>
    void CheckKeyType(std::int64_t limit) {
        for (const Write write : {Write::Alone, Write::InsideSavepoint, Write::InsertMany,
                                  Write::InsertManyWalking, Write::UpsertReplacingSeed}) {
            for (const std::int64_t seed : {limit - 1, limit, -limit - 2}) {
                const std::string table = SeededTable<K>(seed);
                const std::string where = table + ", write " + std::to_string(static_cast<int>(write)) +
                                          ", seed " + std::to_string(seed);
                const std::int64_t next = seed + 1;
                const bool replacing = write == Write::UpsertReplacingSeed;
                NumberKeyed<K> record{K{}, replacing ? "seed" : "new"};
                std::vector<NumberKeyed<K>> many{record};
                // The caller's own work, which a refusal must keep.
                std::string rows;
                if (write == Write::InsideSavepoint) {
                    db_->MarkSavepoint();
                    db_->ExecuteSql("insert into " + table + " values (?, 'earlier')", {seed - 1});
                    rows = std::to_string(seed - 1) + "earlier,";
                }
                const std::int32_t depth = db_->TransactionDepth();

                std::optional<std::string> refusal;
                try {
                    switch (write) {
                        case Write::Alone:
                        case Write::InsideSavepoint:
                            db_->InsertRecord(record);
                            break;
                        case Write::InsertMany:
                            db_->InsertMany(many);
                            break;
                        case Write::InsertManyWalking:
                            db_->InsertMany<NumberKeyed<K>>([&](const auto& insert) { insert(record); });
                            break;
                        case Write::UpsertReplacingSeed:
                            db_->UpsertRecord(record);
                            break;
                    }
                } catch (const ArgumentError& e) {
                    refusal = e.what();
                }
                const bool held = -limit <= next && next <= limit;
                EXPECT_EQ(refusal.has_value(), !held) << where;
                EXPECT_NE(refusal.value_or(std::to_string(next)).find(std::to_string(next)),
                          std::string::npos)
                    << where;
                EXPECT_EQ(WholeNumberOf(write == Write::InsertMany ? many[0].Id : record.Id), held ? next : 0)
                    << where;
                if (!held || !replacing) rows += std::to_string(seed) + "seed";
                if (held)
                    rows += replacing ? std::to_string(next) + "seed" : "," + std::to_string(next) + "new";
                EXPECT_EQ(Rows(table), rows) << where;
                EXPECT_EQ(db_->TransactionDepth(), depth) << where;
                EXPECT_EQ(sqlite3_get_autocommit(db_->Handle()) != 0, depth == 0) << where;
                if (write == Write::InsideSavepoint) db_->RollbackTransaction();
            }
        }
    }

    std::unique_ptr<RecordDatabase> db_;
};

TEST_F(GeneratedKeyPrecisionTest, ARowIdTheKeyCannotHoldExactlyIsRefused) {
    CheckKeyType<float>(std::int64_t{1} << 24);
    CheckKeyType<double>(std::int64_t{1} << 53);
    CheckKeyType<std::optional<double>>(std::int64_t{1} << 53);
    CheckKeyType<Decimal>(std::int64_t{1} << 53);  // a decimal is kept as a double
}

// Beside a row at the largest row id SQLite hands out random row ids: one that a double key holds
// says nothing of the next, which must be checked by itself all the same.
TEST_F(GeneratedKeyPrecisionTest, RandomRowIdsAfterTheLargestOneAreEachCheckedInOneTransaction) {
    using Record = NumberKeyed<double>;
    const std::string table = SeededTable<double>(std::numeric_limits<std::int64_t>::max());
    db_->StartTransaction();
    // About one random row id in 512 is below 2^53; without a check of each, the insert after it
    // keeps a row id the key cannot hold in nearly every run of this many.
    for (int i = 0; i < 4000; ++i) {
        Record record{0.0, "r" + std::to_string(i)};
        try {
            db_->InsertRecord(record);
        } catch (const ArgumentError&) {
            EXPECT_EQ(record.Id, 0.0);
        }
    }
    EXPECT_EQ(db_->ExecuteSqlScalar<std::int64_t>("select count(*) from " + table +
                                                  " where Code <> 'seed' and Id <> cast(cast(Id as real) as integer)"),
              0);
    db_->RollbackTransaction();
}

// A key still at zero means a record not yet stored, never row 0, whatever the key's number type:
// an upsert of it adds a row.
TEST_F(GeneratedKeyPrecisionTest, AnUpsertOfARecordWithoutKeyAddsARowWhateverTheKeysNumberType) {
    const auto check = [&]<class K>(K zero) {
        for (const bool many : {false, true}) {
            const std::string table = SeededTable<K>(1);
            const std::string where = table + (many ? ", InsertMany" : ", upsert");
            NumberKeyed<K> record{zero, "new"};
            std::vector<NumberKeyed<K>> records{record};
            EXPECT_EQ(many ? db_->InsertMany(records, sql::ReplaceModifierText) : db_->UpsertRecord(record),
                      1)
                << where;
            EXPECT_EQ(WholeNumberOf(many ? records[0].Id : record.Id), 2) << where;
            EXPECT_EQ(Rows(table), "1seed,2new") << where;
        }
    };
    check(std::int32_t{0});
    check(0.0f);
    check(-0.0);
    check(Decimal{});
    check(std::optional<Decimal>(Decimal{}));
}

}  // namespace
}  // namespace quillmere::mapping
