// Values of every type the mapping layer maps, taken from the input, through a table and back: as the
// fields of a record (insert, read by key, update) and as statement arguments (an insert, a match
// with IS, a scalar read, a typed query's match), with date-times stored as text and as ticks.
//
// The layer may refuse a value that could not be read back as it was stored: a NaN (SQLite keeps it
// as NULL) is refused with ArgumentError when it is bound, and then nothing may have been written;
// a date-time with offset whose instant leaves the years 1 to 9999 cannot even be made; a 64-bit
// unsigned number or a char, which no column holds, is refused when bound. Every value the layer
// accepts must come back equal: the same number (infinities included; -0 equals 0), the same bytes
// of text or blob, an empty text or blob still present, the same tick count of a date-time, and the
// same instant of a date-time with offset.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "mapping/MappingErrors.h"
#include "mapping/QueryExpressionBuilder.h"
#include "mapping/RecordDatabase.h"
#include "tests/fuzz/support/ByteReader.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzTargets.h"

namespace quillmere::fuzz {
namespace {

using namespace quillmere::mapping;

// Draws two records and a few loose values from one fuzz input and checks what a SQLite table
// gives back for them. The first record is written twice, once as a record and once as statement
// arguments; the second then replaces the first of those two rows. One list of property
// descriptors drives the generic SQL and the comparisons, while typed queries and scalar reads
// name the plain columns by hand. The databases outlive a run, so each run empties its table
// first, and the later matches rely on exactly two rows. A NaN ends the run after the refusal
// checks.
enum class Shade : std::int32_t { Light = 1, Dark = 2 };

// One column of every mapped type, plain and optional.
struct Values {
    // MakeValues leaves this at 0. After InsertRecord the row is looked up by the Id the inserted
    // object then holds, which is why the insert works on a non-const copy.
    std::int64_t Id = 0;
    bool B = false;
    std::int8_t I8 = 0;
    std::uint8_t U8 = 0;
    std::int16_t I16 = 0;
    std::uint16_t U16 = 0;
    std::int32_t I32 = 0;
    std::uint32_t U32 = 0;
    std::int64_t I64 = 0;
    float F = 0;
    double D = 0;
    Decimal M;
    std::string S;
    TimeSpan Span;
    DateTime Time;
    DateTimeOffset Instant;
    Shade E = Shade::Light;
    Bytes Blob;
    Guid G;
    std::optional<bool> OB;
    std::optional<std::int8_t> OI8;
    std::optional<std::uint8_t> OU8;
    std::optional<std::int16_t> OI16;
    std::optional<std::uint16_t> OU16;
    std::optional<std::int32_t> OI32;
    std::optional<std::uint32_t> OU32;
    std::optional<std::int64_t> OI64;
    std::optional<float> OF;
    std::optional<double> OD;
    std::optional<Decimal> OM;
    std::optional<std::string> OS;
    std::optional<TimeSpan> OSpan;
    std::optional<DateTime> OTime;
    std::optional<DateTimeOffset> OInstant;
    std::optional<Shade> OE;
    std::optional<Bytes> OBlob;
    std::optional<Guid> OG;

    // The description is built on the first call and kept in a function-local static, so the
    // reference stays valid for later calls. The table name has to agree with the SQL written out
    // in Table. A new member needs an entry here and a draw in MakeValues; a plain one also needs
    // adding to CheckMatches and CheckScalars, and a floating-point one to HoldsNaN.
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Values>("FuzzValues")
                .Property(QUILLMERE_MEMBER(Values, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Values, B))
                .Property(QUILLMERE_MEMBER(Values, I8))
                .Property(QUILLMERE_MEMBER(Values, U8))
                .Property(QUILLMERE_MEMBER(Values, I16))
                .Property(QUILLMERE_MEMBER(Values, U16))
                .Property(QUILLMERE_MEMBER(Values, I32))
                .Property(QUILLMERE_MEMBER(Values, U32))
                .Property(QUILLMERE_MEMBER(Values, I64))
                .Property(QUILLMERE_MEMBER(Values, F))
                .Property(QUILLMERE_MEMBER(Values, D))
                .Property(QUILLMERE_MEMBER(Values, M))
                .Property(QUILLMERE_MEMBER(Values, S))
                .Property(QUILLMERE_MEMBER(Values, Span))
                .Property(QUILLMERE_MEMBER(Values, Time))
                .Property(QUILLMERE_MEMBER(Values, Instant))
                .Property(QUILLMERE_MEMBER(Values, E))
                .Property(QUILLMERE_MEMBER(Values, Blob))
                .Property(QUILLMERE_MEMBER(Values, G))
                .Property(QUILLMERE_MEMBER(Values, OB))
                .Property(QUILLMERE_MEMBER(Values, OI8))
                .Property(QUILLMERE_MEMBER(Values, OU8))
                .Property(QUILLMERE_MEMBER(Values, OI16))
                .Property(QUILLMERE_MEMBER(Values, OU16))
                .Property(QUILLMERE_MEMBER(Values, OI32))
                .Property(QUILLMERE_MEMBER(Values, OU32))
                .Property(QUILLMERE_MEMBER(Values, OI64))
                .Property(QUILLMERE_MEMBER(Values, OF))
                .Property(QUILLMERE_MEMBER(Values, OD))
                .Property(QUILLMERE_MEMBER(Values, OM))
                .Property(QUILLMERE_MEMBER(Values, OS))
                .Property(QUILLMERE_MEMBER(Values, OSpan))
                .Property(QUILLMERE_MEMBER(Values, OTime))
                .Property(QUILLMERE_MEMBER(Values, OInstant))
                .Property(QUILLMERE_MEMBER(Values, OE))
                .Property(QUILLMERE_MEMBER(Values, OBlob))
                .Property(QUILLMERE_MEMBER(Values, OG))
                .Build();
        return d;
    }
};

// ---- Values from the input ----

DateTime MakeDateTime(ByteReader& reader) {
    // Any 64-bit pattern is tried on the constructor first, so that its range check is tested from
    // both sides: 0 and MaxTicks must be taken, -1 and MaxTicks + 1 must be refused.
    const auto ticks = reader.Bits<std::int64_t>();
    const bool inRange = ticks >= 0 && ticks <= DateTime::MaxTicks;
    try {
        const DateTime made(ticks);
        Check(inRange, [&] { return fmt::format("DateTime({}) was made though out of range", ticks); });
        return made;
    } catch (const ArgumentError&) {
        Check(!inRange, [&] { return fmt::format("DateTime({}) was refused though in range", ticks); });
    }
    // Reached after a refusal: the same bits are folded into the range so that the record still
    // gets a usable date-time. The remainder is taken unsigned because a signed one keeps the
    // sign: -1 % n is -1, whereas -1 cast to unsigned is 2^64 - 1 and leaves a remainder from 0 to
    // MaxTicks.
    return DateTime(static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) %
                                              static_cast<std::uint64_t>(DateTime::MaxTicks + 1)));
}

// Offsets of whole minutes within a day, or any tick count at all.
TimeSpan MakeOffset(ByteReader& reader) {
    if (reader.Flag()) return TimeSpan(reader.Bits<std::int64_t>());
    // The remainder keeps the sign of the number drawn, so the offset runs from -1439 to 1439
    // minutes. A draw of 1500 gives 60 minutes, or 3600 seconds; a draw of -1500 gives -3600
    // seconds.
    return TimeSpan::FromSeconds(60 * (reader.Bits<std::int16_t>() % (24 * 60)));
}

DateTimeOffset MakeInstant(ByteReader& reader) {
    const DateTime wallClock = MakeDateTime(reader);
    // Drawn in a statement of its own after the wall clock. As two arguments of one call the draws
    // could happen in either order, and the same input could then mean different values under
    // different compilers.
    const TimeSpan offset = MakeOffset(reader);
    // The instant in UTC ticks; a difference past the 64-bit range is far outside the years too.
    std::int64_t utc = 0;
    // UTC is the wall clock minus the offset. A wall clock of 0 ticks with an offset of 1 tick
    // gives -1, which cannot be stored; with an offset of -1 tick it gives 1, which can.
    // Subtracting the smallest 64-bit number from 0 overflows; the builtin then returns true, and
    // the wrapped result is not looked at.
    const bool storable = !__builtin_sub_overflow(wallClock.Ticks(), offset.Ticks(), &utc) && utc >= 0 &&
                          utc <= DateTime::MaxTicks;
    try {
        const DateTimeOffset made(wallClock, offset);
        Check(storable, [&] {
            return fmt::format("DateTimeOffset({}, {} ticks) was made though its instant cannot be stored",
                               wallClock.ToText(), offset.Ticks());
        });
        return made;
    } catch (const ArgumentError&) {
        Check(!storable, [&] {
            return fmt::format("DateTimeOffset({}, {} ticks) was refused though its instant can be stored",
                               wallClock.ToText(), offset.Ticks());
        });
    }
    // A refused pair is replaced by the default instant, so the remaining fields are still drawn
    // and tested.
    return DateTimeOffset();
}

Bytes MakeBytes(ByteReader& reader) {
    const std::string text = reader.Text(64);
    return Bytes(text.begin(), text.end());
}

Guid MakeGuid(ByteReader& reader) {
    // Takes sixteen bytes from the reader in order, with no pattern excluded, so version and
    // variant bits can be anything.
    std::array<std::uint8_t, 16> bytes{};
    for (auto& b : bytes) b = reader.Byte();
    return Guid(bytes);
}

// T appears only in the return type and cannot be deduced, so callers name it. The flag is drawn
// before the value, and an absent value uses up nothing more, which moves the fields after it
// forward in the input.
template <class T, class Make>
std::optional<T> Maybe(ByteReader& reader, Make make) {
    if (!reader.Flag()) return std::nullopt;
    return make(reader);
}

Values MakeValues(ByteReader& reader) {
    // The order of the draws below is the layout of the input. Moving, adding or removing one
    // changes what existing inputs mean from that point on.
    Values v;
    v.B = reader.Flag();
    v.I8 = reader.Bits<std::int8_t>();
    v.U8 = reader.Bits<std::uint8_t>();
    v.I16 = reader.Bits<std::int16_t>();
    v.U16 = reader.Bits<std::uint16_t>();
    v.I32 = reader.Bits<std::int32_t>();
    v.U32 = reader.Bits<std::uint32_t>();
    v.I64 = reader.Bits<std::int64_t>();
    v.F = reader.Bits<float>();
    v.D = reader.Bits<double>();
    v.M = Decimal(reader.Bits<double>());
    v.S = reader.Text(64);
    v.Span = TimeSpan(reader.Bits<std::int64_t>());
    v.Time = MakeDateTime(reader);
    v.Instant = MakeInstant(reader);
    // Any 32-bit number is a valid value of Shade because its underlying type is fixed, so numbers
    // without an enumerator, such as 7, are also expected to survive the round trip.
    v.E = static_cast<Shade>(reader.Bits<std::int32_t>());
    v.Blob = MakeBytes(reader);
    v.G = MakeGuid(reader);
    v.OB = Maybe<bool>(reader, [](ByteReader& r) { return r.Flag(); });
    v.OI8 = Maybe<std::int8_t>(reader, [](ByteReader& r) { return r.Bits<std::int8_t>(); });
    v.OU8 = Maybe<std::uint8_t>(reader, [](ByteReader& r) { return r.Bits<std::uint8_t>(); });
    v.OI16 = Maybe<std::int16_t>(reader, [](ByteReader& r) { return r.Bits<std::int16_t>(); });
    v.OU16 = Maybe<std::uint16_t>(reader, [](ByteReader& r) { return r.Bits<std::uint16_t>(); });
    v.OI32 = Maybe<std::int32_t>(reader, [](ByteReader& r) { return r.Bits<std::int32_t>(); });
    v.OU32 = Maybe<std::uint32_t>(reader, [](ByteReader& r) { return r.Bits<std::uint32_t>(); });
    v.OI64 = Maybe<std::int64_t>(reader, [](ByteReader& r) { return r.Bits<std::int64_t>(); });
    v.OF = Maybe<float>(reader, [](ByteReader& r) { return r.Bits<float>(); });
    v.OD = Maybe<double>(reader, [](ByteReader& r) { return r.Bits<double>(); });
    v.OM = Maybe<Decimal>(reader, [](ByteReader& r) { return Decimal(r.Bits<double>()); });
    v.OS = Maybe<std::string>(reader, [](ByteReader& r) { return r.Text(64); });
    v.OSpan = Maybe<TimeSpan>(reader, [](ByteReader& r) { return TimeSpan(r.Bits<std::int64_t>()); });
    v.OTime = Maybe<DateTime>(reader, MakeDateTime);
    v.OInstant = Maybe<DateTimeOffset>(reader, MakeInstant);
    v.OE = Maybe<Shade>(reader, [](ByteReader& r) { return static_cast<Shade>(r.Bits<std::int32_t>()); });
    v.OBlob = Maybe<Bytes>(reader, MakeBytes);
    v.OG = Maybe<Guid>(reader, MakeGuid);
    return v;
}

// ---- The oracle ----

bool HoldsNaN(const Values& v) {
    // The test for presence comes first, since an empty optional has nothing to dereference and
    // does not count as a NaN. Infinities do not count either. A floating-point field missing from
    // this function would make the run expect a record with a NaN to be accepted.
    const auto nan = [](const auto& x) { return x && std::isnan(*x); };
    return std::isnan(v.F) || std::isnan(v.D) || std::isnan(v.M.ToDouble()) || nan(v.OF) || nan(v.OD) ||
           (v.OM && std::isnan(v.OM->ToDouble()));
}

// Whether a value read back is the value stored.
bool Same(const Value& stored, const Value& read) {
    // Instants are compared by UTC ticks alone, so 12:00 at +02:00 equals 10:00 at +00:00 and a
    // changed offset is no failure. If the value read is of another kind, null included, get_if
    // gives a null pointer and the values differ.
    if (const auto* s = std::get_if<DateTimeOffset>(&stored)) {
        const auto* r = std::get_if<DateTimeOffset>(&read);
        return r != nullptr && r->UtcTicks() == s->UtcTicks();
    }
    // Both the kind of value and its content have to agree. A NaN would differ even from itself,
    // which is one reason the run stops before any comparison when a record holds one.
    return stored == read;
}

// Produces the text for failure messages. The last branch hands the value straight to fmt, so a
// kind of value that fmt cannot format needs a branch of its own or this will not compile.
std::string Describe(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Null>)
                return "null";
            else if constexpr (std::is_same_v<V, std::string>)
                return Shown(v);
            else if constexpr (std::is_same_v<V, Bytes>)
                return Shown(std::string(v.begin(), v.end()));
            else if constexpr (std::is_same_v<V, DateTime>)
                return v.ToText();
            else if constexpr (std::is_same_v<V, DateTimeOffset>)
                return fmt::format("{} UTC ticks", v.UtcTicks());
            else if constexpr (std::is_same_v<V, TimeSpan>)
                return fmt::format("{} ticks", v.Ticks());
            else if constexpr (std::is_same_v<V, Decimal>)
                return fmt::format("{}", v.ToDouble());
            else if constexpr (std::is_same_v<V, Guid>)
                return v.ToText();
            else if constexpr (std::is_same_v<V, EnumValue>)
                return fmt::format("enum {}", v.Number);
            else
                return fmt::format("{}", v);
        },
        value);
}

const std::vector<PropertyDescriptor>& Properties() { return Values::Describe().Properties(); }

void CheckSameRecord(const Values& stored, const Values& read, std::string_view how) {
    // The Id is compared along with the other columns, so the expected record must carry the id of
    // the row it is compared with.
    for (const PropertyDescriptor& p : Properties()) {
        const Value s = p.GetValue(stored), r = p.GetValue(read);
        Check(Same(s, r), [&] {
            return fmt::format("{}: column {} stored {} and read back {}", how, p.Name(), Describe(s),
                               Describe(r));
        });
    }
}

// Wraps one in-memory database and the table in it. SQLite gives each ":memory:" connection a
// database of its own, so two Table objects never see each other's rows.
class Table {
  public:
    explicit Table(bool datesAsTicks) : db_(":memory:", datesAsTicks) { db_.EnsureTable<Values>(); }

    RecordDatabase& Db() { return db_; }
    std::int64_t Rows() { return db_.ExecuteSqlScalar<std::int64_t>("SELECT count(*) FROM \"FuzzValues\""); }
    Values Read(std::int64_t id) {
        const auto found = db_.FindByKey<Values>(id);
        Check(found.has_value(), [&] { return fmt::format("row {} cannot be read back", id); });
        return *found;
    }

    // Inserts the record's values as the arguments of a plain INSERT; returns the new row's id.
    std::int64_t InsertAsArguments(const Values& v) {
        // Names, marks and arguments grow in the same loop, which keeps the n-th mark, column and
        // value together. For columns B and I8 the text becomes "B", "I8" with the marks ?, ?. The
        // Id is left out so that the database numbers the row.
        std::string columns, marks;
        std::vector<Value> args;
        for (const PropertyDescriptor& p : Properties()) {
            if (p.Name() == "Id") continue;
            columns += (columns.empty() ? "\"" : ", \"") + p.Name() + "\"";
            marks += marks.empty() ? "?" : ", ?";
            args.push_back(p.GetValue(v));
        }
        db_.ExecuteSql("INSERT INTO \"FuzzValues\" (" + columns + ") VALUES (" + marks + ")", args);
        // The highest Id belongs to the row just added as long as new rows are numbered upwards.
        // When the insert above throws, this query is not reached.
        return db_.ExecuteSqlScalar<std::int64_t>("SELECT max(\"Id\") FROM \"FuzzValues\"");
    }

    // Every stored row matches all column values bound with IS, and a typed query on all plain
    // columns finds it too. Only when one does not is each column asked alone, to name it.
    void CheckMatches(const Values& v, std::int64_t rows) {
        // IS is used because in SQL NULL = NULL is not true, so with = an empty optional would
        // never match its own stored null. Two columns give "B" IS ? AND "I8" IS ?.
        std::string where;
        std::vector<Value> args;
        for (const PropertyDescriptor& p : Properties()) {
            if (p.Name() == "Id") continue;
            where += (where.empty() ? "\"" : " AND \"") + p.Name() + "\" IS ?";
            args.push_back(p.GetValue(v));
        }
        // The count covers the whole table, so the caller must make sure that it holds exactly the
        // given number of rows, all written from v.
        if (db_.ExecuteSqlScalar<std::int64_t>("SELECT count(*) FROM \"FuzzValues\" WHERE " + where, args) !=
            rows) {
            for (const PropertyDescriptor& p : Properties()) {
                if (p.Name() == "Id") continue;
                const Value value = p.GetValue(v);
                const auto matching = db_.ExecuteSqlScalar<std::int64_t>(
                    "SELECT count(*) FROM \"FuzzValues\" WHERE \"" + p.Name() + "\" IS ?", {value});
                Check(matching == rows, [&] {
                    return fmt::format("{} of {} rows match {} IS {}", matching, rows, p.Name(),
                                       Describe(value));
                });
            }
            Fail("the rows match every column alone but not all of them together");
        }

        // Nothing is compared here: each == builds a condition on a column, and && joins the
        // conditions into one expression for the query.
        const auto all =
            Column(&Values::B) == v.B && Column(&Values::I8) == v.I8 && Column(&Values::U8) == v.U8 &&
            Column(&Values::I16) == v.I16 && Column(&Values::U16) == v.U16 && Column(&Values::I32) == v.I32 &&
            Column(&Values::U32) == v.U32 && Column(&Values::I64) == v.I64 && Column(&Values::F) == v.F &&
            Column(&Values::D) == v.D && Column(&Values::M) == v.M && Column(&Values::S) == v.S &&
            Column(&Values::Span) == v.Span && Column(&Values::Time) == v.Time &&
            Column(&Values::Instant) == v.Instant && Column(&Values::E) == v.E &&
            Column(&Values::Blob) == v.Blob && Column(&Values::G) == v.G;
        if (db_.RecordsOf<Values>().Matching(Where<Values>(all)).CountRows() == rows) return;
        // Written out one by one because each member pointer has its own type. The list has to
        // name the same columns as the expression above; if one is missing here, the final message
        // wrongly says that every column matches alone.
        CheckTypedMatch(&Values::B, v.B, rows);
        CheckTypedMatch(&Values::I8, v.I8, rows);
        CheckTypedMatch(&Values::U8, v.U8, rows);
        CheckTypedMatch(&Values::I16, v.I16, rows);
        CheckTypedMatch(&Values::U16, v.U16, rows);
        CheckTypedMatch(&Values::I32, v.I32, rows);
        CheckTypedMatch(&Values::U32, v.U32, rows);
        CheckTypedMatch(&Values::I64, v.I64, rows);
        CheckTypedMatch(&Values::F, v.F, rows);
        CheckTypedMatch(&Values::D, v.D, rows);
        CheckTypedMatch(&Values::M, v.M, rows);
        CheckTypedMatch(&Values::S, v.S, rows);
        CheckTypedMatch(&Values::Span, v.Span, rows);
        CheckTypedMatch(&Values::Time, v.Time, rows);
        CheckTypedMatch(&Values::Instant, v.Instant, rows);
        CheckTypedMatch(&Values::E, v.E, rows);
        CheckTypedMatch(&Values::Blob, v.Blob, rows);
        CheckTypedMatch(&Values::G, v.G, rows);
        Fail("a typed query matches every column alone but not all of them together");
    }

    // Each plain column read alone as a scalar of its own type gives the value stored.
    void CheckScalars(const Values& v, std::int64_t id) {
        // The name is given beside the member pointer because the SQL text needs it. The two must
        // mean the same column, or a value is compared with that of another column.
        CheckScalar(&Values::B, "B", v, id);
        CheckScalar(&Values::I8, "I8", v, id);
        CheckScalar(&Values::U8, "U8", v, id);
        CheckScalar(&Values::I16, "I16", v, id);
        CheckScalar(&Values::U16, "U16", v, id);
        CheckScalar(&Values::I32, "I32", v, id);
        CheckScalar(&Values::U32, "U32", v, id);
        CheckScalar(&Values::I64, "I64", v, id);
        CheckScalar(&Values::F, "F", v, id);
        CheckScalar(&Values::D, "D", v, id);
        CheckScalar(&Values::M, "M", v, id);
        CheckScalar(&Values::S, "S", v, id);
        CheckScalar(&Values::Span, "Span", v, id);
        CheckScalar(&Values::Time, "Time", v, id);
        CheckScalar(&Values::Instant, "Instant", v, id);
        CheckScalar(&Values::E, "E", v, id);
        CheckScalar(&Values::Blob, "Blob", v, id);
        CheckScalar(&Values::G, "G", v, id);
    }

  private:
    template <class M>
    void CheckTypedMatch(M Values::*member, const M& value, std::int64_t rows) {
        const auto matching =
            db_.RecordsOf<Values>().Matching(Where<Values>(Column(member) == value)).CountRows();
        Check(matching == rows, [&] {
            return fmt::format("a typed query matches {} of {} rows on {}", matching, rows,
                               Describe(ToValue<M>(value)));
        });
    }

    template <class M>
    void CheckScalar(M Values::*member, std::string_view name, const Values& v, std::int64_t id) {
        // Both sides are turned into a Value so that Same applies its rule for instants here too.
        // The column name becomes part of the SQL text, while the id is bound as an argument.
        const M& value = v.*member;
        const M read = db_.ExecuteSqlScalar<M>(
            "SELECT \"" + std::string(name) + "\" FROM \"FuzzValues\" WHERE \"Id\" = ?", {id});
        Check(Same(ToValue<M>(value), ToValue<M>(read)), [&] {
            return fmt::format("column {} read as a scalar gives {}, stored {}", name,
                               Describe(ToValue<M>(read)), Describe(ToValue<M>(value)));
        });
    }

    RecordDatabase db_;
};

Table& TableFor(bool datesAsTicks) {
    // Both databases are made on the first call and reused by later runs, which saves creating the
    // tables for each input. Whatever rows a run leaves behind are still there when the next one
    // begins.
    static Table asText(false), asTicks(true);
    return datesAsTicks ? asTicks : asText;
}

// Runs a write that must be refused for a NaN: ArgumentError naming the value, and nothing written.
template <class Write>
void ExpectRefused(Table& table, std::string_view how, Write write) {
    // Counted before the attempt because the table may be empty, as for the inserts, or already
    // hold rows, as for the update. An exception of another type is not caught here and leaves the
    // function.
    const std::int64_t rowsBefore = table.Rows();
    try {
        write();
        Fail(fmt::format("{}: a NaN was written", how));
    } catch (const ArgumentError& e) {
        Check(e.ParamName() == "value",
              [&] { return fmt::format("{}: the refusal names {}", how, e.ParamName()); });
    }
    // An equal count shows that no row was added or lost, but not that the rows kept their
    // contents. After a refused update the caller therefore compares the row as well.
    Check(table.Rows() == rowsBefore, [&] { return fmt::format("{}: a refused value left a row", how); });
    // The table is shared with later runs, so a transaction left open here would carry over into
    // the next input.
    Check(table.Db().TransactionDepth() == 0,
          [&] { return fmt::format("{}: a transaction stays open", how); });
}

// No column holds a 64-bit unsigned number or a char: binding one is refused, and nothing is written.
void CheckUnmappableRefused(Table& table, ByteReader& reader) {
    // The kind of value is named outright, so no conversion can choose another. The elements of a
    // braced list are evaluated from left to right, so the number is always drawn before the char.
    const Value unmappable[] = {Value(std::in_place_type<std::uint64_t>, reader.Bits<std::uint64_t>()),
                                Value(std::in_place_type<char>, static_cast<char>(reader.Byte()))};
    for (const Value& value : unmappable) {
        const std::int64_t rowsBefore = table.Rows();
        try {
            // The value is aimed at an ordinary integer column, and the refusal expected is
            // NotSupportedError, not the ArgumentError that a NaN gives.
            table.Db().ExecuteSql("INSERT INTO \"FuzzValues\" (\"I64\") VALUES (?)", {value});
            Fail(fmt::format("a {} was bound", TypeNameOf(value)));
        } catch (const NotSupportedError&) {
        }
        Check(table.Rows() == rowsBefore, "a refused value left a row");
    }
}

}  // namespace

int FuzzValueRoundTrip(const std::uint8_t* data, std::size_t size) {
    ByteReader reader(data, size);
    Table& table = TableFor(reader.Flag());
    // Needed before anything is written: rows left by an earlier input would upset the count of
    // two that CheckMatches is given below.
    table.Db().DeleteAllRecords<Values>();
    // Both records are drawn before the first write, so how the input is divided up does not
    // depend on what the database does.
    const Values first = MakeValues(reader);
    const Values second = MakeValues(reader);
    CheckUnmappableRefused(table, reader);

    // A copy takes the insert, so that first stays as it was drawn and can be written again as
    // arguments.
    Values record = first;
    // Both ways of writing must refuse the same record. The run ends here because there is no
    // stored row to read, match or update.
    if (HoldsNaN(first)) {
        ExpectRefused(table, "insert of a record", [&] { table.Db().InsertRecord(record); });
        ExpectRefused(table, "insert with arguments", [&] { table.InsertAsArguments(first); });
        return 0;
    }
    Check(table.Db().InsertRecord(record) == 1, "the record was not inserted");
    CheckSameRecord(record, table.Read(record.Id), "insert of a record");
    const std::int64_t byArguments = table.InsertAsArguments(first);
    Values firstAsArguments = first;
    // The copy gets the id of the second row; with the Id of 0 that first carries, the comparison
    // of the Id column would fail.
    firstAsArguments.Id = byArguments;
    CheckSameRecord(firstAsArguments, table.Read(byArguments), "insert with arguments");
    // Two rows now hold the values of first, one from each way of writing, so each condition must
    // match both.
    table.CheckMatches(first, 2);
    table.CheckScalars(first, record.Id);

    Values update = second;
    // The second record takes over the key of the first row, so the update replaces that row's
    // other columns.
    update.Id = record.Id;
    if (HoldsNaN(second)) {
        ExpectRefused(table, "update of a record", [&] { table.Db().UpdateRecord(update); });
        // The row must still hold the values first inserted; a partly applied update would show up
        // here, though not in the row count.
        CheckSameRecord(record, table.Read(record.Id), "a refused update");
        return 0;
    }
    Check(table.Db().UpdateRecord(update) == 1, "the record was not updated");
    CheckSameRecord(update, table.Read(record.Id), "update of a record");
    // The row inserted through arguments has another key, so an update that reached beyond its own
    // row would be noticed here.
    CheckSameRecord(firstAsArguments, table.Read(byArguments), "a neighbour of an update");
    return 0;
}

}  // namespace quillmere::fuzz
