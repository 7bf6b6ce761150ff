// Rows read straight into data members (a property made of a data member) against rows read through
// the property's setter (the same members behind accessor functions): random rows of every member
// kind, plain and optional, with values of every storage class, must give the same records and the
// same failures, in both date modes and whichever way the rows are read.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;

enum class Tone : std::int16_t { Low = -2, High = 7 };

// How a column's fitting values are made. Date: date texts or ticks, as the mode asks; Unheld: no
// value fits (a 64-bit unsigned integer or a single character, which only a NULL reads into).
enum class Gen { Number, Text, DateText, GuidText, Blob, Date, Unheld };

// Every member kind, plain and optional, each starting away from its default so that a read that
// leaves a member alone shows. The date-time members take date texts or ticks as the mode asks.
// clang-format off
#define QUILLMERE_READ_KINDS(X) \
    X(B, bool, true, Number) \
    X(I8, std::int8_t, 3, Number) \
    X(U8, std::uint8_t, 3, Number) \
    X(I16, std::int16_t, 3, Number) \
    X(U16, std::uint16_t, 3, Number) \
    X(I32, std::int32_t, 3, Number) \
    X(U32, std::uint32_t, 3, Number) \
    X(I64, std::int64_t, 3, Number) \
    X(F, float, 3, Number) \
    X(D, double, 3, Number) \
    X(M, Decimal, Decimal(3.0), Number) \
    X(S, std::string, "init", Text) \
    X(T, TimeSpan, TimeSpan(3), Number) \
    X(DT, DateTime, DateTime(3), Date) \
    X(DTO, DateTimeOffset, DateTimeOffset::FromUtcTicks(3), Number) \
    X(Y, Bytes, Bytes{3}, Blob) \
    X(G, Guid, Guid(std::array<std::uint8_t, 16>{3}), GuidText) \
    X(E, Tone, Tone::High, Number) \
    X(U64, std::uint64_t, 3, Unheld) \
    X(C, char, 'c', Unheld) \
    X(OB, std::optional<bool>, true, Number) \
    X(OI8, std::optional<std::int8_t>, 3, Number) \
    X(OU8, std::optional<std::uint8_t>, 3, Number) \
    X(OI16, std::optional<std::int16_t>, 3, Number) \
    X(OU16, std::optional<std::uint16_t>, 3, Number) \
    X(OI32, std::optional<std::int32_t>, 3, Number) \
    X(OU32, std::optional<std::uint32_t>, 3, Number) \
    X(OI64, std::optional<std::int64_t>, 3, Number) \
    X(OF, std::optional<float>, 3.0f, Number) \
    X(OD, std::optional<double>, 3.0, Number) \
    X(OM, std::optional<Decimal>, Decimal(3.0), Number) \
    X(OS, std::optional<std::string>, "init", Text) \
    X(OT, std::optional<TimeSpan>, TimeSpan(3), Number) \
    X(ODT, std::optional<DateTime>, DateTime(3), Date) \
    X(ODTO, std::optional<DateTimeOffset>, DateTimeOffset::FromUtcTicks(3), Number) \
    X(OY, std::optional<Bytes>, Bytes{3}, Blob) \
    X(OG, std::optional<Guid>, Guid(std::array<std::uint8_t, 16>{3}), GuidText) \
    X(OE, std::optional<Tone>, Tone::High, Number) \
    X(OU64, std::optional<std::uint64_t>, 3u, Unheld) \
    X(OC, std::optional<char>, 'c', Unheld)
// clang-format on

struct Fields {
#define QUILLMERE_FIELD(name, type, initial, gen) type name = initial;
    QUILLMERE_READ_KINDS(QUILLMERE_FIELD)
#undef QUILLMERE_FIELD
    bool operator==(const Fields&) const = default;
};

// The members as data members: read in place.
struct ByMember : Fields {
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<ByMember>("ByMember")
#define QUILLMERE_MEMBER_PROPERTY(name, type, initial, gen) .Property(QUILLMERE_MEMBER(ByMember, name))
                                               QUILLMERE_READ_KINDS(QUILLMERE_MEMBER_PROPERTY)
#undef QUILLMERE_MEMBER_PROPERTY
                                                   .Build();
        return d;
    }
};

// The same members behind accessor functions: read as values and set through the property.
struct ByAccessor : Fields {
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<ByAccessor>("ByAccessor")
#define QUILLMERE_ACCESSOR_PROPERTY(name, type, initial, gen) \
    .Accessor(                                                \
        #name, [](const ByAccessor& r) { return r.name; },    \
        [](ByAccessor& r, type v) { r.name = std::move(v); })
                                               QUILLMERE_READ_KINDS(QUILLMERE_ACCESSOR_PROPERTY)
#undef QUILLMERE_ACCESSOR_PROPERTY
                                                   .Build();
        return d;
    }
};

struct CellColumn {
    const char* Name;
    Gen Fitting;
};

const std::vector<CellColumn>& CellColumns() {
    static const std::vector<CellColumn> columns = {
#define QUILLMERE_CELL_COLUMN(name, type, initial, gen) {#name, Gen::gen},
        QUILLMERE_READ_KINDS(QUILLMERE_CELL_COLUMN)
#undef QUILLMERE_CELL_COLUMN
    };
    return columns;
}

// Random cell values: of the column's own sort most of the time, NULL or of any other sort else.
class CellMaker {
  public:
    explicit CellMaker(std::uint32_t seed) : random_(seed) {}

    Value Cell(Gen fitting, bool datesAsTicks) {
        if (fitting == Gen::Unheld) return Pick(40) == 0 ? Make(static_cast<Gen>(Pick(5))) : Value(Null{});
        const int roll = Pick(10);
        if (roll < 2) return Null{};
        if (roll < 8)
            return Make(fitting == Gen::Date ? (datesAsTicks ? Gen::Number : Gen::DateText) : fitting);
        return Make(static_cast<Gen>(Pick(5)));
    }

  private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    template <class T>
    const T& OneOf(const std::vector<T>& values) {
        return values[static_cast<std::size_t>(Pick(static_cast<int>(values.size())))];
    }

    Value Make(Gen gen) {
        switch (gen) {
            case Gen::Number: {
                using Int32 = std::numeric_limits<std::int32_t>;
                using Int64 = std::numeric_limits<std::int64_t>;
                // clang-format off
                static const std::vector<std::int64_t> integers = {
                    0, 1, -1, 2, 127, 128, -129, 255, 256, 32767, -32769, 65536, Int32::min(), Int32::max(),
                    4294967297LL, Int64::min(), Int64::max(), DateTime::MaxTicks, DateTime::MaxTicks + 1};
                // clang-format on
                static const std::vector<double> reals = {0.0, -0.0, 0.5, -1.5, 1e300, 3.25, -2.0, 1e-310};
                if (Pick(3) == 0) return OneOf(reals);
                if (Pick(4) == 0)
                    return std::uniform_int_distribution<std::int64_t>(0, DateTime::MaxTicks)(random_);
                return OneOf(integers);
            }
            case Gen::Text: {
                static const std::vector<std::string> texts = {"",
                                                               "a",
                                                               "0",
                                                               "12",
                                                               "1.5",
                                                               "12abc",
                                                               std::string("nul\0inside", 10),
                                                               "\xC3\xA4\xE2\x82\xAC",
                                                               std::string(300, 'w')};
                return OneOf(texts);
            }
            case Gen::DateText: {
                static const std::vector<std::string> texts = {
                    "2024-01-01",
                    "2024/01/01 10:20",
                    "2024-01-01T10:20:30.5",
                    "2024-02-29 23:59:59.9999999",
                    "2023-02-29 00:00:00.0000000",
                    "2024-01-01 24:00:00.0000000",
                    "2024-01-01T00:00:00.0000000",
                    "2024-01-01 00:00:00.00000000",
                    "2024-01-01 00:00:00.00a0000",
                    "0001-01-01 00:00:00.0000000",
                    "9999-12-31 23:59:59.9999999",
                    "0000-12-31 00:00:00.0000000",
                    "2024-01-01 00:00:00",
                    std::string("2024-01-01 00:00:00.0000000\0", 28),
                    "x",
                    ""};
                if (Pick(2) == 0)
                    return DateTime(
                               std::uniform_int_distribution<std::int64_t>(0, DateTime::MaxTicks)(random_))
                        .ToText();
                return OneOf(texts);
            }
            case Gen::GuidText: {
                static const std::vector<std::string> texts = {"", "not a guid",
                                                               "00000000-0000-0000-0000-00000000000g",
                                                               "0123456789ABCDEF0123456789abcdef0123"};
                if (Pick(3) != 0) {
                    std::string text = Guid::NewGuid().ToText();
                    if (Pick(2) == 0)
                        for (char& c : text)
                            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    return text;
                }
                return OneOf(texts);
            }
            case Gen::Blob: {
                static const std::vector<Bytes> blobs = {Bytes{}, Bytes{0}, Bytes{'1', '2'},
                                                         Bytes{0xFF, 0, 0x41}};
                return OneOf(blobs);
            }
            case Gen::Date:
            case Gen::Unheld:
                break;
        }
        return Null{};
    }

    std::mt19937 random_;
};

// What reading one row gave: the record, or the failure's type and message.
struct Outcome {
    std::optional<Fields> Record;
    std::string Failure;
};

template <class F>
Outcome Capture(F&& read) {
    try {
        return {read(), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, std::string(typeid(e).name()) + ": " + e.what()};
    }
}

class RowReadIntoMembersTest : public DatabaseTest {
  protected:
    // A table of the cell columns, without declared types, so that every value keeps its storage class.
    static void CreateCells(RecordDatabase& db) {
        std::string columns;
        for (const CellColumn& column : CellColumns())
            columns += std::string(columns.empty() ? "" : ", ") + column.Name;
        db.ExecuteSql("create table Cells (" + columns + ")");
    }
    static void InsertCells(RecordDatabase& db, std::vector<Value> cells) {
        std::string placeholders;
        for (std::size_t i = 0; i < cells.size(); ++i) placeholders += i == 0 ? "?" : ", ?";
        db.ExecuteSql("insert into Cells values (" + placeholders + ")", cells);
    }
};

TEST_F(RowReadIntoMembersTest, RandomRowsGiveTheSameRecordsAndFailuresInPlaceAndThroughTheProperty) {
    for (const bool datesAsTicks : {false, true}) {
        const std::string mode = datesAsTicks ? "ticks" : "text";
        auto db = Open(datesAsTicks, mode + ".db");
        CreateCells(*db);
        CellMaker maker(datesAsTicks ? 11 : 29);
        constexpr int Rows = 800;
        db->StartTransaction();
        for (int row = 0; row < Rows; ++row) {
            std::vector<Value> cells;
            for (const CellColumn& column : CellColumns())
                cells.push_back(maker.Cell(column.Fitting, datesAsTicks));
            InsertCells(*db, std::move(cells));
        }
        db->CommitTransaction();

        int read = 0;
        int failed = 0;
        std::vector<Fields> readRows;
        std::string readIds;
        for (std::int64_t id = 1; id <= Rows; ++id) {
            const std::string one = "select * from Cells where rowid = ?";
            const Outcome inPlace =
                Capture([&]() -> Fields { return db->QueryRecords<ByMember>(one, {id}).at(0); });
            const Outcome lazily =
                Capture([&]() -> Fields { return *db->QueryRecordsLazily<ByMember>(one, {id}).begin(); });
            const Outcome throughProperty =
                Capture([&]() -> Fields { return db->QueryRecords<ByAccessor>(one, {id}).at(0); });
            const std::string where = mode + ", row " + std::to_string(id);
            ASSERT_EQ(inPlace.Failure, throughProperty.Failure) << where;
            ASSERT_EQ(lazily.Failure, throughProperty.Failure) << where;
            if (throughProperty.Record) {
                ASSERT_TRUE(inPlace.Record == throughProperty.Record) << where;
                ASSERT_TRUE(lazily.Record == throughProperty.Record) << where;
                readRows.push_back(*inPlace.Record);
                readIds += (readIds.empty() ? "" : ", ") + std::to_string(id);
                ++read;
            } else {
                ++failed;
            }
        }
        // Both outcomes are common, so that neither side of the comparison goes untried.
        EXPECT_GT(read, Rows / 10) << mode;
        EXPECT_GT(failed, Rows / 10) << mode;

        // The rows that read, all in one statement: each record is made afresh, whatever the one before held.
        const auto all =
            db->QueryRecords<ByMember>("select * from Cells where rowid in (" + readIds + ") order by rowid");
        ASSERT_EQ(all.size(), readRows.size()) << mode;
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_TRUE(static_cast<const Fields&>(all[i]) == readRows[i]) << mode << ", " << i;
    }
}

// Restores SQLite's heap limit as it was.
class HeapLimit {
  public:
    explicit HeapLimit(sqlite3_int64 limit) : before_(sqlite3_hard_heap_limit64(limit)) {}
    ~HeapLimit() { sqlite3_hard_heap_limit64(before_); }
    HeapLimit(const HeapLimit&) = delete;
    HeapLimit& operator=(const HeapLimit&) = delete;

  private:
    sqlite3_int64 before_;
};

// A statement after whose first record SQLite may take no more memory, so that converting a value
// of the second row fails; the limit goes with the statement.
class StarvedAfterFirstRow : public SqlStatement {
  public:
    using SqlStatement::SqlStatement;
    void OnRecordLoaded(RecordRef) override {
        if (!limit_) limit_.emplace(sqlite3_memory_used());
    }

  private:
    std::optional<HeapLimit> limit_;
};

// Reads values that SQLite runs out of memory converting (a number to a text or a byte array, a
// byte array to a text) into records both ways, eagerly and lazily, and as scalars; says on standard
// error what did not fail with NoMem and ends the process, with status 0 when everything did.
[[noreturn]] void ReadValuesSqliteRunsOutOfMemoryFor(const std::string& path) {
    // Without its memory statistics, which the mapping layer turns off before SQLite starts, SQLite
    // keeps no heap limit.
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);
    sqlite3_initialize();
    int wrong = 0;
    const auto expectNoMemory = [&](const std::string& what, const std::function<void()>& read) {
        try {
            read();
            std::fprintf(stderr, "%s: read without a failure\n", what.c_str());
            ++wrong;
        } catch (const DatabaseException& e) {
            if (e.ResultCode() == SqliteResultCode::NoMem) return;
            std::fprintf(stderr, "%s: failed with code %d\n", what.c_str(), static_cast<int>(e.ResultCode()));
            ++wrong;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: failed otherwise: %s\n", what.c_str(), e.what());
            ++wrong;
        }
    };
    {
        RecordDatabase db(path, false);
        const auto starved = [&](const std::string& column) {
            auto statement = std::make_shared<StarvedAfterFirstRow>(db);
            statement->SetText("select NULL as " + column + " union all select 1234567890123");
            return statement;
        };
        for (const std::string column : {"S", "OS", "DT", "ODT", "G", "OG", "Y", "OY"}) {
            expectNoMemory(column + ", in place", [&] { starved(column)->ReadRecords<ByMember>(); });
            expectNoMemory(column + ", through the property",
                           [&] { starved(column)->ReadRecords<ByAccessor>(); });
            // Taking the second row and no more: no later step can report the failure instead.
            expectNoMemory(column + ", in place, lazily", [&] {
                auto rows = starved(column)->ReadRecordsLazily<ByMember>();
                ++rows.begin();
            });
            expectNoMemory(column + ", through the property, lazily", [&] {
                auto rows = starved(column)->ReadRecordsLazily<ByAccessor>();
                ++rows.begin();
            });
        }
        // The second row itself is stepped within the limit: a number read as a number converts nothing.
        for (const std::string column : {"I64", "OI64"}) {
            try {
                const auto rows = starved(column)->ReadRecords<ByMember>();
                if (rows.size() != 2) throw std::logic_error("not two rows");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s, starved: %s\n", column.c_str(), e.what());
                ++wrong;
            }
        }
        // A scalar is read right after its step: the byte array the step makes is converted to a text.
        constexpr sqlite3_int64 Size = 4 << 20;
        const std::string blob = "select randomblob(" + std::to_string(Size) + ")";
        const auto scalar = [&](const std::string& what, const std::function<void()>& read) {
            const HeapLimit limit(sqlite3_memory_used() + Size * 3 / 2);
            expectNoMemory(what, read);
        };
        scalar("text scalar", [&] { db.ExecuteSqlScalar<std::string>(blob); });
        scalar("optional text scalar", [&] { db.ExecuteSqlScalar<std::optional<std::string>>(blob); });
        scalar("date-time scalar", [&] { db.ExecuteSqlScalar<DateTime>(blob); });
        scalar("GUID scalar", [&] { db.ExecuteSqlScalar<Guid>(blob); });
        // With memory to spare the same rows read.
        const auto rows = db.QueryRecords<ByMember>("select NULL as OS union all select 1234567890123");
        if (rows.size() != 2 || rows[0].OS || rows[1].OS != "1234567890123") {
            std::fprintf(stderr, "the rows do not read without the limit\n");
            ++wrong;
        }
    }
    std::fflush(stderr);
    std::_Exit(wrong == 0 ? 0 : 1);
}

// A value that SQLite gives no pointer for because it ran out of memory converting it is no NULL,
// though SQLite then calls it one: the read fails with NoMem, into a text, a date-time text, a GUID
// and a byte array member, plain or optional, and as a scalar. In a process of its own, which starts
// SQLite afresh.
TEST_F(RowReadIntoMembersTest, AValueSqliteRunsOutOfMemoryForFailsTheReadAsNoMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReadValuesSqliteRunsOutOfMemoryFor(PathOf()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillmere::mapping
