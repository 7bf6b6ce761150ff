// Inserts of many records that fail part of the way through: which rows stay, what the records hold.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;

// A record whose generated key has the type K (an integer, or a GUID the insert makes, optional or not).
template <class K>
struct Batched {
    K Id{};
    std::optional<std::string> Code;
    std::optional<std::string> Note;
    std::optional<double> Amount;

    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Batched>("Batched" +
                                            std::to_string(static_cast<int>(ValueTypeOf<K>().Kind)))
                .Property(QUILLMERE_MEMBER(Batched, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Batched, Code), UniqueIndexMemberAttribute{})
                .Property(QUILLMERE_MEMBER(Batched, Note), RequiredColumnAttribute{})
                .Property(QUILLMERE_MEMBER(Batched, Amount))
                .Build();
        return d;
    }
};

// What goes wrong with the third of five records.
enum class Fault { TakenCode, MissingNote, TooLongNote, NaNAmount, KeyOutOfRange };
// How the five records are handed over.
enum class Form { List, ListWithType, ListReplacing, Walk };

constexpr int LengthLimit = 200;
constexpr std::size_t Failing = 2;

class InsertManyMidwayFailureTest : public DatabaseTest {
  protected:
    void SetUp() override {
        db_ = Open();
        db_->ExecuteSql("pragma synchronous = off");  // many tables made and dropped; none must last
        usualLimit_ = sqlite3_limit(db_->Handle(), SQLITE_LIMIT_LENGTH, -1);
    }

    std::int32_t Count(const std::string& table, const std::string& where = "1") {
        return db_->ExecuteSqlScalar<std::int32_t>("select count(*) from \"" + table + "\" where " + where);
    }

    template <class K>
    void Check(Fault fault, Form form, const std::string& where) {
        using Record = Batched<K>;
        const std::string table = Record::Describe().SimpleName();
        // Restored first: the schema's texts are longer than the limit lowered below.
        sqlite3_limit(db_->Handle(), SQLITE_LIMIT_LENGTH, usualLimit_);
        db_->ExecuteSql("drop table if exists \"" + table + "\"");
        if constexpr (!std::is_integral_v<K>) {
            db_->EnsureTable<Record>();
            db_->ExecuteSql("insert into \"" + table + "\" values ('" + Guid::NewGuid().ToText() +
                            "', 'kept', 'kept note', 1.5)");
        } else {
            // Made as an earlier version may have made it, so that the next row ids are chosen here.
            db_->ExecuteSql(
                "create table \"" + table +
                "\" (Id integer primary key, Code varchar unique, Note varchar not null, Amount float)");
            const std::int64_t seed =
                fault == Fault::KeyOutOfRange ? std::int64_t{std::numeric_limits<K>::max()} - 2 : 10;
            db_->ExecuteSql("insert into \"" + table + "\" values (?, 'kept', 'kept note', 1.5)", {seed});
        }
        sqlite3_limit(db_->Handle(), SQLITE_LIMIT_LENGTH, LengthLimit);

        std::vector<Record> records(5);
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].Code = "code " + std::to_string(i);
            records[i].Note = "note " + std::to_string(i);
        }
        // A replacing insert of the list also replaces the kept row on the way.
        if (form == Form::ListReplacing) records[1].Code = "kept";
        Record& failing = records[Failing];
        switch (fault) {
            case Fault::TakenCode:
                failing.Code = "code 0";
                break;
            case Fault::MissingNote:
                failing.Note.reset();
                break;
            case Fault::TooLongNote:
                failing.Note = std::string(LengthLimit + 1, 'n');
                break;
            case Fault::NaNAmount:
                failing.Amount = std::numeric_limits<double>::quiet_NaN();
                break;
            case Fault::KeyOutOfRange:
                break;
        }
        const std::vector<Record> before = records;

        const auto insert = [&] {
            switch (form) {
                case Form::List:
                    return db_->InsertMany(records);
                case Form::ListWithType:
                    return db_->InsertMany(records, Record::Describe());
                case Form::ListReplacing:
                    return db_->InsertMany(records, "or replace");
                case Form::Walk:
                    return db_->InsertMany<Record>([&](const std::function<void(Record&)>& one) {
                        for (Record& record : records) one(record);
                    });
            }
            return -1;
        };
        const auto expectFailure = [&](auto&& isExpected) {
            try {
                insert();
                ADD_FAILURE() << where << ": no failure";
            } catch (const std::exception& e) {
                EXPECT_TRUE(isExpected(e)) << where << ": " << e.what();
            }
        };
        switch (fault) {
            case Fault::TakenCode:
                expectFailure([](const std::exception& e) {
                    const auto* failure = dynamic_cast<const DatabaseException*>(&e);
                    return failure && failure->ResultCode() == SqliteResultCode::Constraint &&
                           !dynamic_cast<const RequiredValueException*>(&e);
                });
                break;
            case Fault::MissingNote:
                expectFailure([](const std::exception& e) {
                    const auto* failure = dynamic_cast<const RequiredValueException*>(&e);
                    return failure && failure->MissingColumns() && failure->MissingColumns()->size() == 1 &&
                           failure->MissingColumns()->front().Name() == "Note";
                });
                break;
            case Fault::TooLongNote:
                expectFailure([](const std::exception& e) {
                    const auto* failure = dynamic_cast<const DatabaseException*>(&e);
                    return failure && failure->ResultCode() == SqliteResultCode::TooBig;
                });
                break;
            case Fault::NaNAmount:
            case Fault::KeyOutOfRange:
                expectFailure([](const std::exception& e) {
                    return dynamic_cast<const ArgumentError*>(&e) != nullptr;
                });
                break;
        }

        // No row of the call stays, and the row that was there is there as it was.
        EXPECT_EQ(Count(table), 1) << where;
        EXPECT_EQ(Count(table, "Code = 'kept' and Note = 'kept note' and Amount = 1.5"), 1) << where;
        EXPECT_EQ(db_->TransactionDepth(), 0) << where;
        EXPECT_NE(sqlite3_get_autocommit(db_->Handle()), 0) << where;
        // A list gives keys only once all rows are in; the insert that failed never gives one, nor do
        // the records after it.
        const std::size_t firstUnchanged = form == Form::Walk ? Failing : 0;
        for (std::size_t i = firstUnchanged; i < records.size(); ++i)
            EXPECT_EQ(records[i].Id, before[i].Id) << where << ", record " << i;

        // The same records, mended, go in; each then holds the key of its own row.
        if (fault == Fault::KeyOutOfRange) return;
        records = before;
        failing.Code = "code 2";
        failing.Note = "note 2";
        failing.Amount.reset();
        EXPECT_EQ(insert(), 5) << where;
        EXPECT_EQ(Count(table), form == Form::ListReplacing ? 5 : 6) << where;
        for (const Record& record : records) {
            const auto stored = db_->FindByKey<Record>(ToValue(record.Id));
            ASSERT_TRUE(stored) << where;
            EXPECT_EQ(stored->Code, record.Code) << where;
        }
    }

    std::unique_ptr<RecordDatabase> db_;
    int usualLimit_ = 0;
};

TEST_F(InsertManyMidwayFailureTest, AFailureOfTheThirdRecordLeavesNoRowOfTheCallAndNoKeyInTheRecords) {
    const std::pair<Fault, const char*> faults[] = {
        {Fault::TakenCode, "taken code"},           {Fault::MissingNote, "missing note"},
        {Fault::TooLongNote, "note too long"},      {Fault::NaNAmount, "NaN amount"},
        {Fault::KeyOutOfRange, "key out of range"},
    };
    const std::pair<Form, const char*> forms[] = {
        {Form::List, "list"},
        {Form::ListWithType, "list with type"},
        {Form::ListReplacing, "replacing list"},
        {Form::Walk, "walk"},
    };
    for (const auto& [fault, faultName] : faults) {
        for (const auto& [form, formName] : forms) {
            // A replacing insert takes a taken code over instead of failing.
            if (fault == Fault::TakenCode && form == Form::ListReplacing) continue;
            const std::string where = std::string(faultName) + ", " + formName;
            Check<std::int16_t>(fault, form, "16-bit key, " + where);
            if (fault == Fault::KeyOutOfRange) {
                Check<std::uint32_t>(fault, form, "unsigned 32-bit key, " + where);
                continue;
            }
            Check<std::int64_t>(fault, form, "64-bit key, " + where);
            Check<Guid>(fault, form, "GUID key, " + where);
            Check<std::optional<Guid>>(fault, form, "optional GUID key, " + where);
        }
    }
}

}  // namespace
}  // namespace quillmere::mapping
