#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;

// A record whose auto-number key has the integer type K.
template <class K>
struct Numbered {
    K Id{};
    std::optional<std::string> Code;

    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Numbered>("Numbered_" + std::to_string(sizeof(K) * 8))
                .Property(QUILLMERE_MEMBER(Numbered, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Numbered, Code))
                .Build();
        return d;
    }
};

// Another table, whose insert leaves the connection's last inserted row id at 4242.
struct Elsewhere {
    std::optional<std::string> Text;
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Elsewhere>("Elsewhere").Property(QUILLMERE_MEMBER(Elsewhere, Text)).Build();
        return d;
    }
};

class GeneratedKeyRowIdTest : public DatabaseTest {
  protected:
    void SetUp() override {
        db_ = Open();
        db_->EnsureTable<Elsewhere>();
    }

    struct TableCase {
        const char* Name;
        // The definition after the table's name.
        std::string Definition;
        // Whether the key column is the table's row id.
        bool KeyIsRowId;
    };

    // The key a record gets from each write. Where the key column is not the row id, the row holds
    // what the column's default gives (7), and the record keeps the key it had (3): the connection's
    // last inserted row id is another table's (4242) or one beside the key.
    template <class K>
    void Check(const TableCase& test) {
        using Record = Numbered<K>;
        const std::string table = Record::Describe().SimpleName();
        enum class Write { Alone, InsertMany, Walk };
        for (const Write write : {Write::Alone, Write::InsertMany, Write::Walk}) {
            const std::string where = std::string(test.Name) + ", " + table + ", write " +
                                      std::to_string(static_cast<int>(write));
            db_->ExecuteSql("drop table if exists " + table);
            db_->ExecuteSql("create table " + table + " " + test.Definition);
            db_->ExecuteSql("insert or replace into Elsewhere(rowid, Text) values (4242, 'x')");
            Record record;
            record.Id = 3;
            record.Code = "new";
            std::vector<Record> many{record};
            switch (write) {
                case Write::Alone: ASSERT_EQ(db_->InsertRecord(record), 1) << where; break;
                case Write::InsertMany: ASSERT_EQ(db_->InsertMany(many), 1) << where; break;
                case Write::Walk:
                    ASSERT_EQ(db_->InsertMany<Record>([&](const std::function<void(Record&)>& take) { take(record); }), 1)
                        << where;
                    break;
            }
            const K key = write == Write::InsertMany ? many[0].Id : record.Id;
            const auto stored = db_->ExecuteSqlScalar<std::int64_t>("select Id from " + table);
            if (test.KeyIsRowId) {
                EXPECT_EQ(static_cast<std::int64_t>(key), stored) << where;
                EXPECT_EQ(db_->ExecuteSqlScalar<std::int64_t>("select _rowid_ from " + table), stored) << where;
            } else {
                EXPECT_EQ(key, K{3}) << where;
                EXPECT_EQ(stored, 7) << where;
            }
        }
    }

    template <class K>
    void CheckEveryTable() {
        const TableCase cases[] = {
            {"a table without row ids", "(Id integer primary key default 7, Code varchar) without rowid", false},
            {"an INT key beside the row id", "(Id int primary key default 7, Code varchar)", false},
            {"an INTEGER key in descending order, which is not the row id",
             "(Id integer primary key desc default 7, Code varchar)", false},
            {"the row id as key", "(Id integer primary key autoincrement, Code varchar)", true},
            {"the row id as key, with columns that take the row id's other names",
             "(rowid varchar, oid varchar, Id integer primary key, Code varchar)", true},
        };
        for (const TableCase& test : cases) Check<K>(test);
    }

    std::unique_ptr<RecordDatabase> db_;
};

TEST_F(GeneratedKeyRowIdTest, ARecordGetsTheRowIdOnlyWhereItsKeyIsTheRowId) {
    CheckEveryTable<std::int64_t>();
    CheckEveryTable<std::int32_t>();
}

// The statement the map keeps is prepared anew by SQLite when the table is made anew: the key is
// looked at again.
TEST_F(GeneratedKeyRowIdTest, ATableMadeAnewWithoutRowIdsIsSeenAsSuch) {
    using Record = Numbered<std::int64_t>;
    db_->ExecuteSql("create table Numbered_64 (Id integer primary key, Code varchar)");
    Record first;
    ASSERT_EQ(db_->InsertRecord(first), 1);
    EXPECT_EQ(first.Id, 1);
    db_->ExecuteSql("drop table Numbered_64");
    db_->ExecuteSql("create table Numbered_64 (Id integer primary key default 7, Code varchar) without rowid");
    Elsewhere elsewhere;
    db_->InsertRecord(elsewhere);
    Record second;
    ASSERT_EQ(db_->InsertRecord(second), 1);
    EXPECT_EQ(second.Id, 0);
    EXPECT_EQ(db_->ExecuteSqlScalar<std::int64_t>("select Id from Numbered_64"), 7);
}

// The first insert of a generated key sets the connection's authorizer, which has SQLite prepare
// the statements already prepared anew: a read already under way goes on where it was.
TEST_F(GeneratedKeyRowIdTest, TheFirstInsertOfAGeneratedKeyLeavesAReadUnderWayAsItWas) {
    for (int i = 0; i < 3; ++i) {
        Elsewhere row;
        row.Text = "row " + std::to_string(i);
        db_->InsertRecord(row);
    }
    db_->ExecuteSql("create table Numbered_64 (Id integer primary key, Code varchar)");
    std::vector<std::string> read;
    for (const Elsewhere& row : db_->QueryRecordsLazily<Elsewhere>("select * from Elsewhere order by rowid")) {
        read.push_back(*row.Text);
        Numbered<std::int64_t> record;
        record.Code = *row.Text;
        ASSERT_EQ(db_->InsertRecord(record), 1);
        EXPECT_EQ(record.Id, static_cast<std::int64_t>(read.size()));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"row 0", "row 1", "row 2"}));
}

}  // namespace
}  // namespace quillmere::mapping
