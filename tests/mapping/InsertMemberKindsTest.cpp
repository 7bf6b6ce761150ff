/*
 * Writes records holding many kinds of data members through four insert paths, reads them back in
 * key order and compares them whole. Two contrasting records drive this: one with every value set,
 * one left at its defaults, so that a binding left over from an earlier row shows up as a
 * difference. One helper picks the insert path for both tests, and it fills the generated keys
 * into the caller's records, which the later comparison relies on. The second test also makes a
 * write fail between two good ones on the same connection.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;

// A signed 16-bit base with a negative value: if the sign were lost on the way, -3 would come back
// as 65533 and not match.
enum class Mood : std::int16_t { Calm = 1, Cross = -3 };

// A data member of every kind an insert binds where it lies, plain and optional.
struct Kinds {
    // Zero stands for no key yet: the tests expect another value after a successful write and
    // still 0 after a refused one.
    std::int32_t Id = 0;
    bool Flag = false;
    std::int8_t Tiny = 0;
    std::uint8_t Byte = 0;
    std::int16_t Short = 0;
    std::uint16_t UShort = 0;
    std::uint32_t UInt = 0;
    std::int64_t Long = 0;
    float Single = 0;
    double Real = 0;
    Decimal Money;
    std::string Text;
    Bytes Blob;
    DateTime When;
    DateTimeOffset Zoned;
    TimeSpan Span;
    Guid Tag;
    Mood Feeling = Mood::Calm;
    std::optional<bool> OptFlag;
    std::optional<std::int8_t> OptTiny;
    std::optional<std::uint16_t> OptUShort;
    std::optional<std::int32_t> OptInt;
    std::optional<std::uint32_t> OptUInt;
    std::optional<std::int64_t> OptLong;
    std::optional<float> OptSingle;
    std::optional<double> OptReal;
    std::optional<Decimal> OptMoney;
    std::optional<std::string> OptText;
    std::optional<Bytes> OptBlob;
    std::optional<DateTime> OptWhen;
    std::optional<DateTimeOffset> OptZoned;
    std::optional<TimeSpan> OptSpan;
    std::optional<Guid> OptTag;

    // Compares all members, Id included, so a new member takes part by itself. It must also be
    // added to Describe, or it is not stored and reads back as its default. A record holding NaN
    // never equals itself, so NaN can't be used in a round trip.
    bool operator==(const Kinds&) const = default;

    static const RecordDescription& Describe() {
        // Built once, on the first call. The name given here is the table name that the tests' own
        // select statements spell out.
        static const RecordDescription d =
            RecordDescription::For<Kinds>("Kinds")
                .Property(QUILLMERE_MEMBER(Kinds, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Kinds, Flag))
                .Property(QUILLMERE_MEMBER(Kinds, Tiny))
                .Property(QUILLMERE_MEMBER(Kinds, Byte))
                .Property(QUILLMERE_MEMBER(Kinds, Short))
                .Property(QUILLMERE_MEMBER(Kinds, UShort))
                .Property(QUILLMERE_MEMBER(Kinds, UInt))
                .Property(QUILLMERE_MEMBER(Kinds, Long))
                .Property(QUILLMERE_MEMBER(Kinds, Single))
                .Property(QUILLMERE_MEMBER(Kinds, Real))
                .Property(QUILLMERE_MEMBER(Kinds, Money))
                .Property(QUILLMERE_MEMBER(Kinds, Text))
                .Property(QUILLMERE_MEMBER(Kinds, Blob))
                .Property(QUILLMERE_MEMBER(Kinds, When))
                .Property(QUILLMERE_MEMBER(Kinds, Zoned))
                .Property(QUILLMERE_MEMBER(Kinds, Span))
                .Property(QUILLMERE_MEMBER(Kinds, Tag))
                .Property(QUILLMERE_MEMBER(Kinds, Feeling))
                .Property(QUILLMERE_MEMBER(Kinds, OptFlag))
                .Property(QUILLMERE_MEMBER(Kinds, OptTiny))
                .Property(QUILLMERE_MEMBER(Kinds, OptUShort))
                .Property(QUILLMERE_MEMBER(Kinds, OptInt))
                .Property(QUILLMERE_MEMBER(Kinds, OptUInt))
                .Property(QUILLMERE_MEMBER(Kinds, OptLong))
                .Property(QUILLMERE_MEMBER(Kinds, OptSingle))
                .Property(QUILLMERE_MEMBER(Kinds, OptReal))
                .Property(QUILLMERE_MEMBER(Kinds, OptMoney))
                .Property(QUILLMERE_MEMBER(Kinds, OptText))
                .Property(QUILLMERE_MEMBER(Kinds, OptBlob))
                .Property(QUILLMERE_MEMBER(Kinds, OptWhen))
                .Property(QUILLMERE_MEMBER(Kinds, OptZoned))
                .Property(QUILLMERE_MEMBER(Kinds, OptSpan))
                .Property(QUILLMERE_MEMBER(Kinds, OptTag))
                .Build();
        return d;
    }
};

// Every member at a value far from its default, text and bytes with a NUL inside.
Kinds Full() {
    Kinds k;
    k.Flag = true;
    k.Tiny = std::numeric_limits<std::int8_t>::min();
    k.Byte = 255;
    k.Short = -32768;
    k.UShort = 65535;
    k.UInt = std::numeric_limits<std::uint32_t>::max();
    k.Long = std::numeric_limits<std::int64_t>::min();
    k.Single = -1.5f;
    k.Real = 1e300;
    k.Money = Decimal(12.25);
    // The length is passed because the constructor would otherwise stop at the NUL and give just
    // "a".
    k.Text = std::string("a\0b", 3);
    k.Blob = Bytes{0, 1, 0, 255};
    k.When = DateTime(2024, 2, 29, 23, 59, 58, 123);
    k.Zoned = DateTimeOffset(DateTime(2001, 1, 2, 3, 4, 5), TimeSpan::FromSeconds(3600));
    k.Span = TimeSpan(-7);
    k.Tag = Guid::NewGuid();
    k.Feeling = Mood::Cross;
    // An optional that holds false is not an empty one. It must come back as false rather than
    // null, and the same goes for the 0 in OptUShort below.
    k.OptFlag = false;
    k.OptTiny = 127;
    k.OptUShort = 0;
    k.OptInt = std::numeric_limits<std::int32_t>::min();
    // Above the signed 32-bit maximum of 2147483647; squeezed through a signed 32-bit value it
    // would turn into -294967296.
    k.OptUInt = 4000000000u;
    k.OptLong = std::numeric_limits<std::int64_t>::max();
    k.OptSingle = 0.25f;
    k.OptReal = -0.5;
    k.OptMoney = Decimal(-3.75);
    k.OptText = std::string("\0", 1);
    // Present but empty, which must stay distinct from null. An empty buffer may have a null data
    // pointer, and sqlite3_bind_blob stores a null pointer as NULL.
    k.OptBlob = Bytes{};
    k.OptWhen = DateTime(1, 1, 1);
    k.OptZoned = DateTimeOffset(DateTime(2030, 6, 1), TimeSpan());
    k.OptSpan = TimeSpan::FromMilliseconds(5);
    k.OptTag = Guid::NewGuid();
    return k;
}

// Defaults, empty text and bytes, and no optional value: what a row after Full must not take from it.
Kinds Empty() { return Kinds{}; }

// The numeric values appear in failure messages and database names, Insert being 0 and Upsert 3.
enum class Way { Insert, InsertMany, Walk, Upsert };

class InsertMemberKindsTest : public DatabaseTest {
  protected:
    // Inserts the records the way says, each alone or all in one call.
    static void Write(RecordDatabase& db, Way way, std::vector<Kinds>& records) {
        // A failed ASSERT here returns from this helper alone, and the calling test carries on.
        // The loops take references so that generated keys reach the caller's records.
        switch (way) {
            case Way::Insert:
                for (Kinds& k : records) ASSERT_EQ(db.InsertRecord(k), 1);
                break;
            case Way::Upsert:
                for (Kinds& k : records) ASSERT_EQ(db.UpsertRecord(k), 1);
                break;
            case Way::InsertMany:
                ASSERT_EQ(db.InsertMany(records), static_cast<std::int32_t>(records.size()));
                break;
            case Way::Walk:
                db.InsertMany<Kinds>([&](const std::function<void(Kinds&)>& insert) {
                    for (Kinds& k : records) insert(k);
                });
                break;
        }
    }
};

// Each member kind comes back as it was written, whichever way the insert took and in both date
// modes, and a row written after another takes nothing from it.
TEST_F(InsertMemberKindsTest, EveryMemberKindRoundTripsAndNoValueLeaksIntoTheNextRow) {
    for (const bool ticks : {false, true}) {
        for (const Way way : {Way::Insert, Way::InsertMany, Way::Walk, Way::Upsert}) {
            const std::string where =
                std::string(ticks ? "ticks" : "text") + ", way " + std::to_string(static_cast<int>(way));
            // Each pair of mode and way gets its own database name, from kinds00.db to kinds13.db,
            // so every round begins without rows of another.
            auto db =
                Open(ticks, "kinds" + std::to_string(ticks) + std::to_string(static_cast<int>(way)) + ".db");
            db->EnsureTable<Kinds>();
            // Empty after Full shows values left behind, and Full after Empty shows nulls left
            // behind. Each Full call makes new GUIDs, so the first and third rows can't be
            // mistaken for each other.
            std::vector<Kinds> records{Full(), Empty(), Full(), Empty()};
            Write(*db, way, records);
            const auto read = db->QueryRecords<Kinds>("select * from Kinds order by Id");
            // Stops the test on a differing count, since the loop below indexes both lists with
            // the same i.
            ASSERT_EQ(read.size(), records.size()) << where;
            for (std::size_t i = 0; i < read.size(); ++i) {
                EXPECT_NE(records[i].Id, 0) << where << ", row " << i;
                // Id is part of the comparison, so the key put in the record must be that of its
                // own row.
                EXPECT_TRUE(read[i] == records[i]) << where << ", row " << i;
            }
        }
    }
}

// A value refused as it is bound stores nothing, and the insert statement binds the next record
// afresh: no value of the refused record reaches the next row.
TEST_F(InsertMemberKindsTest, AValueRefusedAtBindingLeavesNothingAndTheNextRowIsItsOwn) {
    auto db = Open();
    db->EnsureTable<Kinds>();
    struct Refusal {
        const char* Name;
        std::function<void(Kinds&)> Spoil;
    };
    const Refusal refusals[] = {
        {"text over the length limit", [](Kinds& k) { k.OptText = std::string(200, 'x'); }},
        {"bytes over the length limit", [](Kinds& k) { k.Blob = Bytes(200, 7); }},
        {"NaN", [](Kinds& k) { k.Real = std::nan(""); }},
        {"optional NaN", [](Kinds& k) { k.OptSingle = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Way way : {Way::Insert, Way::InsertMany, Way::Walk, Way::Upsert}) {
        for (const Refusal& refusal : refusals) {
            const std::string where =
                std::string(refusal.Name) + ", way " + std::to_string(static_cast<int>(way));
            // One database serves all rounds here, so the rows of the last round must go first.
            // Keys need not restart, as the checks use the keys held in the records.
            db->DeleteAllRecords<Kinds>();
            std::vector<Kinds> written{Full()};
            Write(*db, way, written);
            std::vector<Kinds> spoilt{Full()};
            refusal.Spoil(spoilt[0]);
            // Returns the former limit, which is put back below. At 100 the 200-character text and
            // 200-byte blob are refused, while Full's own text and bytes are far shorter. The
            // limit also bounds whole rows, so it must not stay lowered for the next good write.
            const int limit = sqlite3_limit(db->Handle(), SQLITE_LIMIT_LENGTH, 100);
            // The macro catches the exception, so the limit is restored on the next line whether
            // or not the write throws.
            EXPECT_ANY_THROW(Write(*db, way, spoilt)) << where;
            sqlite3_limit(db->Handle(), SQLITE_LIMIT_LENGTH, limit);
            EXPECT_EQ(spoilt[0].Id, 0) << where;
            std::vector<Kinds> next{Empty()};
            Write(*db, way, next);
            const auto read = db->QueryRecords<Kinds>("select * from Kinds order by Id");
            // One row from before the refusal and one from after it; a third would mean the
            // refused record was stored.
            ASSERT_EQ(read.size(), 2u) << where;
            EXPECT_TRUE(read[0] == written[0]) << where;
            EXPECT_TRUE(read[1] == next[0]) << where;
        }
    }
}

}  // namespace
}  // namespace quillmere::mapping
