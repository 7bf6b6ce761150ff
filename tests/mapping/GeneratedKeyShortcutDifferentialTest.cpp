// Inserts whose key may not hold every row id skip their savepoint when the layer predicts the row
// id. Random runs of the layer's writes, SQL run on the connection's handle, another connection,
// triggers and an attached file are made twice, once as the layer does them and once with every
// such insert in a savepoint of its own: the outcomes, the records' keys and the files' rows must
// be the same.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <fmt/format.h>

#include "tests/mapping/DatabaseFixture.h"

namespace quillmere::mapping {
namespace {

using testing::DatabaseTest;

// The two databases of a compared pair differ in this one setting. It is set in the constructor,
// before the first statement, so it holds from the making of the tables to the last step.
class ComparedDatabase : public RecordDatabase {
  public:
    ComparedDatabase(const std::string& path, bool shortcuts) : RecordDatabase(path, false) {
        SetInsertShortcuts(shortcuts);
    }
};

// The tag becomes part of a table name, so each kind needs its own. The floating-point kinds must
// be caught before the last branch: float is signed and 32 bits wide, so there it would get
// "int32" and share a name with std::int32_t.
template <class K>
std::string KindTag() {
    if constexpr (std::is_same_v<K, Guid>) return "guid";
    else if constexpr (std::is_same_v<K, Decimal>) return "decimal";
    else if constexpr (std::is_same_v<K, float>) return "float";
    else if constexpr (std::is_same_v<K, double>) return "double";
    else return (std::is_signed_v<K> ? "int" : "uint") + std::to_string(sizeof(K) * 8);
}

// The largest row id the key holds (2^62 stands for the 64-bit key, which holds all).
template <class K>
std::int64_t LimitOf() {
    // A float has 24 significant bits: 2^24 is exact, but 2^24 + 1 is not. For double the same
    // holds at 2^53. The wide kinds stop at 2^62 rather than the type's maximum, so that limit + 1
    // in LargeRowId cannot overflow. A GUID key does not hold the row id at all; its limit only
    // says where large row ids are placed.
    if constexpr (std::is_same_v<K, float>) return std::int64_t{1} << 24;
    else if constexpr (std::is_same_v<K, double> || std::is_same_v<K, Decimal>) return std::int64_t{1} << 53;
    else if constexpr (std::is_same_v<K, Guid> || std::is_same_v<K, std::int64_t>) return std::int64_t{1} << 62;
    else return static_cast<std::int64_t>(std::numeric_limits<K>::max());
}

// Keys are compared as text, so different keys must not look alike. Seventeen digits tell any two
// doubles apart, and the cast to 64 bits makes an 8-bit key print as a number: 65 gives "65",
// where the stream would write the character A.
template <class K>
std::string KeyText(const K& key) {
    std::ostringstream text;
    if constexpr (std::is_same_v<K, Guid>) text << key.ToText();
    else if constexpr (std::is_same_v<K, Decimal>) text << std::setprecision(17) << key.ToDouble();
    else if constexpr (std::is_floating_point_v<K>) text << std::setprecision(17) << key;
    else text << static_cast<std::int64_t>(key);
    return text.str();
}

// The text of a GUID made from a number, for a GUID key or a GUID table's row.
std::string GuidText(std::int64_t number) { return fmt::format("00000000-0000-4000-8000-{:012x}", number & 0xFFFFFFFFFFFF); }

// The file is a template parameter because Describe keeps one static description per type: the
// same key kind in the main and in the attached file needs two types. The prefixes K_ and X_ keep
// the names apart as well, so a bare table name finds its table in whichever file holds it.
template <class K, bool InAttachedFile>
struct Keyed {
    K Id{};
    std::optional<std::string> Code;

    static std::string TableName() { return (InAttachedFile ? "X_" : "K_") + KindTag<K>(); }
    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Keyed>(TableName())
                .Property(QUILLMERE_MEMBER(Keyed, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Keyed, Code))
                .Build();
        return d;
    }
};

// One table of a run and the records written to it, by slot.
class Table {
  public:
    virtual ~Table() = default;
    virtual std::string Name() const = 0;
    virtual bool InAttachedFile() const = 0;
    virtual bool HasGuidKey() const = 0;
    virtual std::int64_t Limit() const = 0;
    // The records' codes are set to `code` (with a number behind for several), a GUID key to one
    // made from `number`.
    virtual std::int32_t Insert(RecordDatabase& db, int slot, const std::string& code, std::int64_t number) = 0;
    // The slots may repeat, in which case one record is written more than once in the same call.
    virtual std::int32_t InsertMany(RecordDatabase& db, const std::vector<int>& slots, const std::string& code,
                                    std::int64_t number) = 0;
    virtual std::int32_t InsertWalking(RecordDatabase& db, const std::vector<int>& slots, const std::string& code,
                                       std::int64_t number) = 0;
    // A GUID key without value gets one made from `number`.
    virtual std::int32_t Upsert(RecordDatabase& db, int slot, const std::string& code, std::int64_t number) = 0;
    virtual std::int32_t Update(RecordDatabase& db, int slot, const std::string& code) = 0;
    virtual std::int32_t Delete(RecordDatabase& db, int slot) = 0;
    virtual std::int32_t DeleteByKey(RecordDatabase& db, int slot) = 0;
    // Gives the keys of every slot, not just of those last written, so a write that changes the
    // wrong record also shows in the step's line.
    virtual std::string Keys() const = 0;

    std::string Qualified() const { return (InAttachedFile() ? "aux." : "main.") + Name(); }
    // An insert of a row with that row id, for SQL run by hand or by a trigger.
    std::string InsertRowSql(const std::string& table, std::int64_t rowId, const std::string& code) const {
        // A GUID key is a column beside the row id, so the row id is named on its own. GuidText
        // keeps only the low 48 bits: row ids 2^60 and 2^62 both give a GUID ending in twelve
        // zeros, and the second such insert is ignored as a duplicate. With "or ignore" a taken
        // key or code skips the row and the statement still succeeds.
        if (HasGuidKey())
            return fmt::format("insert or ignore into {}(rowid, Id, Code) values ({}, '{}', '{}')", table, rowId,
                               GuidText(rowId), code);
        return fmt::format("insert or ignore into {}(Id, Code) values ({}, '{}')", table, rowId, code);
    }
};

// With so few slots, later updates, upserts and deletes often meet a record that an earlier insert
// has given a key.
constexpr int SlotCount = 4;

// Hides the record type behind Table, so that tables with different key types can stand in one
// list and be picked by an index at run time.
template <class K, bool Attached>
class KeyedTable : public Table {
    using Record = Keyed<K, Attached>;

  public:
    std::string Name() const override { return Record::TableName(); }
    bool InAttachedFile() const override { return Attached; }
    bool HasGuidKey() const override { return std::is_same_v<K, Guid>; }
    std::int64_t Limit() const override { return LimitOf<K>(); }

    std::int32_t Insert(RecordDatabase& db, int slot, const std::string& code, std::int64_t number) override {
        // Only a GUID key is set here. Any other record goes into the insert with the key its slot
        // has from an earlier write, or zero.
        Fill(records_[slot], code, number);
        return db.InsertRecord(records_[slot]);
    }
    std::int32_t InsertMany(RecordDatabase& db, const std::vector<int>& slots, const std::string& code,
                            std::int64_t number) override {
        // The layer works on copies, which go back to their slots only once the call has returned.
        // If it throws, the slots keep their former codes and keys. If a slot is named twice, as
        // in {2, 2}, two rows are inserted and slot 2 ends with the second copy.
        std::vector<Record> many;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            many.push_back(records_[slots[i]]);
            Fill(many.back(), code + "_" + std::to_string(i), number + static_cast<std::int64_t>(i));
        }
        const std::int32_t count = db.InsertMany(many);
        for (std::size_t i = 0; i < slots.size(); ++i) records_[slots[i]] = many[i];
        return count;
    }
    std::int32_t InsertWalking(RecordDatabase& db, const std::vector<int>& slots, const std::string& code,
                               std::int64_t number) override {
        // Unlike InsertMany, this hands out the slots' own records, so what was filled or written
        // before an exception stays in them. Each record is filled right before it is taken, so a
        // slot named twice carries a new code the second time.
        return db.InsertMany<Record>([&](const std::function<void(Record&)>& take) {
            for (std::size_t i = 0; i < slots.size(); ++i) {
                Record& record = records_[slots[i]];
                Fill(record, code + "_" + std::to_string(i), number + static_cast<std::int64_t>(i));
                take(record);
            }
        });
    }
    std::int32_t Upsert(RecordDatabase& db, int slot, const std::string& code, std::int64_t number) override {
        records_[slot].Code = code;
        // A GUID that is already there is kept, so the upsert can meet the row written under it
        // before. Integer and floating-point keys are passed on as they are, zero included.
        if constexpr (std::is_same_v<K, Guid>) {
            if (records_[slot].Id.IsEmpty()) records_[slot].Id = Guid::Parse(GuidText(number));
        }
        return db.UpsertRecord(records_[slot]);
    }
    std::int32_t Update(RecordDatabase& db, int slot, const std::string& code) override {
        records_[slot].Code = code;
        return db.UpdateRecord(records_[slot]);
    }
    std::int32_t Delete(RecordDatabase& db, int slot) override { return db.DeleteRecord(records_[slot]); }
    std::int32_t DeleteByKey(RecordDatabase& db, int slot) override {
        // in_place_type names K itself as the type to hold, so the key reaches the layer in its
        // own type, whatever other types Value can hold.
        return db.DeleteByKey<Record>(Value(std::in_place_type<K>, records_[slot].Id));
    }
    std::string Keys() const override {
        std::string keys;
        for (const Record& record : records_) keys += KeyText(record.Id) + " ";
        return keys;
    }

  private:
    // Leaves other keys alone on purpose of the callers: an auto-number key is for the database to
    // give, while a GUID must come from the run's number so that both runs of a seed use the same
    // one.
    static void Fill(Record& record, const std::string& code, std::int64_t number) {
        record.Code = code;
        if constexpr (std::is_same_v<K, Guid>) record.Id = Guid::Parse(GuidText(number));
    }

    Record records_[SlotCount];
};

using TableMaker = std::function<std::unique_ptr<Table>(bool inAttachedFile)>;

// Turns the run-time choice of file into the template argument that KeyedTable needs, which is why
// both variants are instantiated for each kind.
template <class K>
TableMaker MakerOf() {
    return [](bool inAttachedFile) -> std::unique_ptr<Table> {
        if (inAttachedFile) return std::make_unique<KeyedTable<K, true>>();
        return std::make_unique<KeyedTable<K, false>>();
    };
}

// The position in this list is what TableShape::Kind holds, and its length goes into the shuffle
// in MakeShape. Adding or moving a kind therefore changes which run a seed stands for.
const std::vector<TableMaker>& Kinds() {
    static const std::vector<TableMaker> kinds{
        MakerOf<std::int8_t>(),  MakerOf<std::uint8_t>(),  MakerOf<std::int16_t>(), MakerOf<std::uint16_t>(),
        MakerOf<std::int32_t>(), MakerOf<std::uint32_t>(), MakerOf<std::int64_t>(), MakerOf<float>(),
        MakerOf<double>(),       MakerOf<Decimal>(),       MakerOf<Guid>(),
    };
    return kinds;
}

// How one run's tables are made.
struct TableShape {
    // An index into Kinds(). The maker and Run each build their own Table from it, so the maker
    // never touches the records a run writes.
    int Kind = 0;
    bool InAttachedFile = false;
    // Has no effect on a table with a GUID key, whose definition in Run has no integer key to
    // number.
    bool AutoIncrement = false;
    // Its codes replace other rows on a conflict.
    bool ReplacesOnConflict = false;
    // A row made before the run, with this row id (0: none).
    std::int64_t FirstRowId = 0;
};

// The order of the tables counts: Op::Table is an index into them, and the first is the parent of
// the Child table.
struct RunShape {
    std::vector<TableShape> Tables;
    // Foreign keys are enforced, and a table of children refers to the first table and goes with its rows.
    bool ForeignKeys = false;
};

// A step's line shows these as numbers, counted from Begin as 0: Insert is 8, Raw is 15.
enum class Do {
    Begin, RawBegin, Commit, Rollback, RawRollback, Mark, Release, RollbackTo,
    Insert, InsertMany, InsertWalking, Upsert, Update, Delete, DeleteByKey,
    // SQL run on the handle (Text), or by the other connection between a commit and a begin on the handle.
    Raw, RawCommitOtherBegin,
};

// Ops are built with braces in this field order, so a field moved or put in between changes what
// those lists mean. Slots is read only by InsertMany and InsertWalking, and Text is the record's
// code for the layer's writes but whole SQL for the raw ones.
struct Op {
    Do What = Do::Raw;
    int Table = 0;
    int Slot = 0;
    std::vector<int> Slots;
    std::int64_t Number = 0;
    std::string Text;
};

// Makes a run from its seed: tables, then scenes of inserts and of what may change the next row id
// unseen.
class RunMaker {
  public:
    // Every random choice is drawn from this one generator, so two makers with the same seed give
    // the same run as long as their methods are called in the same order. An added or moved draw
    // changes all that follow it. The standard leaves the distributions' results to the library,
    // so a seed may stand for another run on another platform.
    explicit RunMaker(std::uint64_t seed) : random_(seed) {}

    // Must run before MakeOps, which picks from the tables_ filled here and goes on with the same
    // random sequence.
    RunShape MakeShape() {
        std::vector<int> kinds(Kinds().size());
        for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = static_cast<int>(i);
        std::shuffle(kinds.begin(), kinds.end(), random_);
        for (int i = 0; i < 3; ++i) {
            TableShape table;
            // Taking the first three of a shuffled list gives three different kinds, so no two
            // tables of a run share a name.
            table.Kind = kinds[static_cast<std::size_t>(i)];
            table.InAttachedFile = Chance(0.3);
            table.AutoIncrement = Chance(0.6);
            table.ReplacesOnConflict = Chance(0.1);
            tables_.push_back(Kinds()[static_cast<std::size_t>(table.Kind)](table.InAttachedFile));
            // Starts the table 2 to 6 below what its key can hold, so a few inserts cross the
            // limit. For an 8-bit signed key with limit 127 the first row lies between 121 and
            // 125.
            if (Chance(0.6)) table.FirstRowId = tables_.back()->Limit() - Between(2, 6);
            shape_.Tables.push_back(table);
        }
        shape_.ForeignKeys = Chance(0.2);
        return shape_;
    }

    std::vector<Op> MakeOps() {
        // Eight runs in ten start in the layer's transaction. Half of the rest start in one begun
        // on the handle, so about one in ten starts with none.
        if (Chance(0.8)) Add(Step(Do::Begin));
        else if (Chance(0.5)) Add(Step(Do::RawBegin));
        const int scenes = Between(5, 10);
        for (int i = 0; i < scenes; ++i) Scene(Between(0, static_cast<int>(tables_.size()) - 1));
        return ops_;
    }

  private:
    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    void Add(Op op) { ops_.push_back(std::move(op)); }
    static Op Step(Do what, int table = 0, int slot = 0) { return Op{what, table, slot, {}, 0, {}}; }

    // Gives row ids on both sides of the key's limit. For limit 127 these are 124, 126, 127, 128
    // and 2^60, of which the key cannot hold the last two.
    std::int64_t LargeRowId(int table) {
        const std::int64_t limit = tables_[static_cast<std::size_t>(table)]->Limit();
        const std::int64_t ids[] = {limit - 3, limit - 1, limit, limit + 1, std::int64_t{1} << 60};
        return ids[Between(0, 4)];
    }
    // The counter is shared with the numbers and with the names of triggers and savepoints, and it
    // only grows, so no code comes twice from here.
    std::string Code(const char* lead) { return lead + std::to_string(++codes_); }

    void Inserts(int table, int count) {
        for (int i = 0; i < count; ++i) {
            // The leads set off the triggers made by Trigger: "probe" matches the one before an
            // insert, "log" the one after. They come up in 20 and 12 of 100 inserts, and the
            // others match neither.
            const char* lead = Chance(0.2) ? "probe" : Chance(0.15) ? "log" : "c";
            // The items of a braced list are evaluated from left to right: with the counter at 10
            // the number is 11 and the code ends in 12.
            Add({Do::Insert, table, Between(0, SlotCount - 1), {}, ++codes_, Code(lead)});
        }
    }
    void Raw(std::string text) { Add({Do::Raw, 0, 0, {}, 0, std::move(text)}); }
    void Trigger(int table) {
        const Table& t = *tables_[static_cast<std::size_t>(table)];
        const std::string name = "T" + std::to_string(++codes_);
        // In the table's own file, or the connection's temporary schema.
        const bool temporary = Chance(0.3);
        // A trigger that is not temporary lives in its table's file, so the schema goes before the
        // trigger's name and the table is named bare. A temporary one lives in the temp schema and
        // has to say which file's table it watches.
        const std::string made = temporary ? "temp trigger " + name
                                           : "trigger " + std::string(t.InAttachedFile() ? "aux." : "") + name;
        const std::string on = temporary ? t.Qualified() : t.Name();
        if (Chance(0.7)) {
            // The trigger adds a row with a large row id while the insert is under way, so the new
            // row's own id can jump. The target is named bare because SQLite does not allow a
            // qualified table name in a trigger's insert. The added code starts with "trigger" and
            // so does not match the condition itself.
            Raw(fmt::format("create {} before insert on {} when new.Code like 'probe%' begin {}; end", made, on,
                            t.InsertRowSql(t.Name(), LargeRowId(table), "trigger" + std::to_string(codes_))));
        } else {
            Raw(fmt::format("create {} after insert on {} when new.Code like 'log%' begin "
                            "insert into Log(Text) values (new.Code); end",
                            made, on));
        }
        // Kept with its schema, so that a later drop names exactly this trigger.
        triggers_.push_back((temporary ? "temp." : t.InAttachedFile() ? "aux." : "main.") + name);
    }

    void Scene(int table) {
        const Table& t = *tables_[static_cast<std::size_t>(table)];
        switch (Between(0, 10)) {
            case 0:  // a run of inserts
                Inserts(table, Between(2, 6));
                break;
            case 1: {  // a savepoint on the handle, rolled back after a run: its rows come back unseen
                const std::string savepoint = "raw" + std::to_string(++codes_);
                Raw("savepoint " + savepoint);
                // Frees the highest row ids, so the inserts that follow may use them again.
                // Without autoincrement, if 125 was the highest row and is deleted, an insert can
                // get 125; after the rollback the old 125 is back and the next id is 126.
                Raw(fmt::format("delete from {} where _rowid_ >= {}", t.Qualified(), t.Limit() - Between(1, 8)));
                Inserts(table, Between(2, 5));
                Raw("rollback to " + savepoint);
                // In the other cases the savepoint stays open for the steps that follow. If no
                // transaction was open, the savepoint has started one, which then stays open too.
                if (Chance(0.7)) Raw("release " + savepoint);
                Inserts(table, Between(1, 4));
                break;
            }
            case 2:  // another connection writes between a commit and a begin on the handle
                Inserts(table, Between(2, 4));
                // The code is the same each time, so while a row with it stands in the table,
                // another such insert is ignored.
                Add({Do::RawCommitOtherBegin, table, 0, {}, 0, t.InsertRowSql(t.Qualified(), LargeRowId(table), "other")});
                Inserts(table, Between(1, 4));
                break;
            case 3:  // a trigger before the run
                Trigger(table);
                Inserts(table, Between(2, 5));
                break;
            case 4:  // a trigger made in the middle of a run
                Inserts(table, Between(2, 4));
                Trigger(table);
                Inserts(table, Between(1, 3));
                break;
            case 5:  // a row the connection counts
                Raw(t.InsertRowSql(t.Qualified(), LargeRowId(table), "raw" + std::to_string(++codes_)));
                Inserts(table, Between(1, 4));
                break;
            case 6:
                if (!triggers_.empty()) {
                    const std::size_t which = static_cast<std::size_t>(Between(0, static_cast<int>(triggers_.size()) - 1));
                    // A trigger stays in the list after its drop, and its making may have been
                    // rolled back, hence "if exists".
                    Raw("drop trigger if exists " + triggers_[which]);
                }
                Inserts(table, Between(1, 3));
                break;
            case 7:  // the layer's other writes
                for (int i = Between(2, 5); i > 0; --i) LayerWrite(table);
                break;
            case 8:  // the end of a transaction, the layer's or the handle's
                // These are drawn without regard to whether a transaction is open. One that does
                // not fit gives an error or an exception, which Run records as the step's outcome.
                switch (Between(0, 5)) {
                    case 0: Add(Step(Do::Commit)); break;
                    case 1: Add(Step(Do::Rollback)); break;
                    case 2: Add(Step(Do::RawRollback)); break;
                    case 3: Raw("commit"); break;
                    case 4: Add(Step(Do::Begin)); break;
                    default: Add(Step(Do::RawBegin)); break;
                }
                Inserts(table, Between(1, 3));
                break;
            case 9:  // children of the first table's rows
                // With foreign keys enforced, a parent that is not there makes this insert fail,
                // and the error becomes the outcome. A child that is entered goes when its parent
                // is deleted, without a statement of its own.
                Raw(fmt::format("insert into Child(Parent) values ({})", Between(1, 4)));
                Inserts(table, Between(1, 3));
                break;
            default:  // rows deleted, counted
                Raw(fmt::format("delete from {} where _rowid_ > {}", t.Qualified(), t.Limit() - Between(0, 5)));
                Inserts(table, Between(1, 3));
                break;
        }
    }

    void LayerWrite(int table) {
        const int slot = Between(0, SlotCount - 1);
        std::vector<int> slots(static_cast<std::size_t>(Between(1, 3)));
        for (int& one : slots) one = Between(0, SlotCount - 1);
        // For several records the GUIDs are made from this number and those after it, but the
        // counter does not move on for them. With number 11 and three slots they use 11 to 13, so
        // the next insert, with number 13, can meet a GUID already in the table.
        const std::int64_t number = ++codes_;
        switch (Between(0, 8)) {
            case 0: Add({Do::InsertMany, table, 0, slots, number, Code("many")}); break;
            case 1: Add({Do::InsertWalking, table, 0, slots, number, Code("walk")}); break;
            case 2: Add({Do::Upsert, table, slot, {}, number, Code(Chance(0.3) ? "probe" : "up")}); break;
            case 3: Add({Do::Update, table, slot, {}, number, Code("set")}); break;
            case 4: Add(Step(Do::Delete, table, slot)); break;
            case 5: Add(Step(Do::DeleteByKey, table, slot)); break;
            case 6: Add(Step(Do::Mark)); break;
            case 7: Add(Step(Do::Release)); break;
            default: Add(Step(Do::RollbackTo)); break;
        }
    }

    std::mt19937_64 random_;
    RunShape shape_;
    std::vector<std::unique_ptr<Table>> tables_;
    std::vector<Op> ops_;
    std::vector<std::string> triggers_;
    std::int64_t codes_ = 0;
};

// What a run did: a line per step (its outcome and the keys of the records it wrote), then the rows
// of every table of both files.
struct RunResult {
    std::vector<std::string> Steps;
    std::string Rows;
};

// Goes past the layer to SQLite itself. A failure comes back as text instead of an exception, so
// it can be compared like any other outcome.
std::string ExecOnHandle(sqlite3* handle, const std::string& sql) {
    const int result = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
    return result == SQLITE_OK ? "ok" : "error " + std::to_string(result);
}

// Every row of every table in the file, sorted, as text.
std::string RowsOf(sqlite3* handle, const std::string& schema) {
    std::string rows;
    std::vector<std::string> tables;
    {
        sqlite3_stmt* names = nullptr;
        // The names include SQLite's own sqlite_sequence once a table has autoincrement, so the
        // highest row ids it remembers are compared too.
        sqlite3_prepare_v2(handle,
                           ("select name from " + schema + ".sqlite_schema where type = 'table' order by name").c_str(),
                           -1, &names, nullptr);
        while (sqlite3_step(names) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
        sqlite3_finalize(names);
    }
    for (const std::string& table : tables) {
        std::vector<std::string> lines;
        sqlite3_stmt* read = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(handle, ("select * from " + schema + ".\"" + table + "\"").c_str(), -1, &read,
                                     nullptr),
                  SQLITE_OK);
        while (sqlite3_step(read) == SQLITE_ROW) {
            std::string line;
            for (int i = 0; i < sqlite3_column_count(read); ++i) {
                const unsigned char* text = sqlite3_column_text(read, i);
                line += (text != nullptr ? reinterpret_cast<const char*>(text) : "NULL") + std::string("|");
            }
            lines.push_back(std::move(line));
        }
        sqlite3_finalize(read);
        // A select without "order by" promises no order, so the lines are sorted to compare what
        // the rows hold and not how they are stored.
        std::sort(lines.begin(), lines.end());
        rows += schema + "." + table + ":\n";
        for (const std::string& line : lines) rows += "  " + line + "\n";
    }
    return rows;
}

class GeneratedKeyShortcutDifferentialTest : public DatabaseTest {
  protected:
    // Plays one seed on new files and returns what can be compared. Shape and steps come from the
    // seed alone, so two calls with the same seed differ only in the shortcuts.
    RunResult Run(std::uint64_t seed, bool shortcuts) {
        RunMaker maker(seed);
        const RunShape shape = maker.MakeShape();
        const std::vector<Op> ops = maker.MakeOps();
        // The last letter gives the two runs of a seed files of their own. Files left from an
        // earlier execution are removed, or the tables could not be made again.
        const std::string name = "run" + std::to_string(seed) + (shortcuts ? "s" : "p");
        std::filesystem::remove(PathOf(name + ".db"));
        std::filesystem::remove(PathOf(name + "_aux.db"));
        ComparedDatabase db(PathOf(name + ".db"), shortcuts);
        RecordDatabase other(PathOf(name + ".db"), false);
        std::vector<std::unique_ptr<Table>> tables;
        // Both connections need the attached file under the same name, since the SQL made for the
        // other connection names its table with "aux." or "main.".
        for (RecordDatabase* connection : {static_cast<RecordDatabase*>(&db), &other}) {
            connection->ExecuteSql("pragma synchronous = off");
            connection->ExecuteSql("attach database ? as aux", {PathOf(name + "_aux.db")});
        }
        // Each file gets a Log, because a trigger stored in a file can only write to tables of
        // that file.
        for (const char* file : {"main", "aux"}) db.ExecuteSql(fmt::format("create table {}.Log (Text varchar)", file));
        for (const TableShape& table : shape.Tables) {
            tables.push_back(Kinds()[static_cast<std::size_t>(table.Kind)](table.InAttachedFile));
            const Table& t = *tables.back();
            const std::string code = std::string("Code varchar unique") + (table.ReplacesOnConflict ? " on conflict replace" : "");
            // An "integer primary key" is the row id itself, while the varchar key of a GUID table
            // stands beside it.
            db.ExecuteSql(t.HasGuidKey()
                              ? fmt::format("create table {} (Id varchar(36) primary key not null, {})", t.Qualified(), code)
                              : fmt::format("create table {} (Id integer primary key{}, {})", t.Qualified(),
                                            table.AutoIncrement ? " autoincrement" : "", code));
            if (table.FirstRowId != 0) db.ExecuteSql(t.InsertRowSql(t.Qualified(), table.FirstRowId, "first"));
        }
        const Table& parent = *tables.front();
        db.ExecuteSql(fmt::format("create table {}.Child (Parent references {}(Id) on delete cascade)",
                                  parent.InAttachedFile() ? "aux" : "main", parent.Name()));
        if (shape.ForeignKeys) db.ExecuteSql("pragma foreign_keys = on");

        RunResult result;
        std::vector<std::string> savepoints;
        for (const Op& op : ops) {
            Table& table = *tables[static_cast<std::size_t>(op.Table)];
            std::string outcome;
            try {
                switch (op.What) {
                    case Do::Begin: db.StartTransaction(); break;
                    case Do::RawBegin: outcome = ExecOnHandle(db.Handle(), "begin"); break;
                    case Do::Commit: db.CommitTransaction(); break;
                    case Do::Rollback: db.RollbackTransaction(); break;
                    case Do::RawRollback: outcome = ExecOnHandle(db.Handle(), "rollback"); break;
                    case Do::Mark: savepoints.push_back(db.MarkSavepoint()); break;
                    case Do::Release:
                    case Do::RollbackTo:
                        // The last name marked is used first. It leaves the list only if the call
                        // returns: after an exception the next Release or RollbackTo tries the
                        // same name again.
                        if (savepoints.empty()) break;
                        if (op.What == Do::Release) db.ReleaseSavepoint(savepoints.back());
                        else db.RollbackToSavepoint(savepoints.back());
                        savepoints.pop_back();
                        break;
                    case Do::Insert: outcome = std::to_string(table.Insert(db, op.Slot, op.Text, op.Number)); break;
                    case Do::InsertMany:
                        outcome = std::to_string(table.InsertMany(db, op.Slots, op.Text, op.Number));
                        break;
                    case Do::InsertWalking:
                        outcome = std::to_string(table.InsertWalking(db, op.Slots, op.Text, op.Number));
                        break;
                    case Do::Upsert: outcome = std::to_string(table.Upsert(db, op.Slot, op.Text, op.Number)); break;
                    case Do::Update: outcome = std::to_string(table.Update(db, op.Slot, op.Text)); break;
                    case Do::Delete: outcome = std::to_string(table.Delete(db, op.Slot)); break;
                    case Do::DeleteByKey: outcome = std::to_string(table.DeleteByKey(db, op.Slot)); break;
                    case Do::Raw: outcome = ExecOnHandle(db.Handle(), op.Text); break;
                    case Do::RawCommitOtherBegin: {
                        // Autocommit is off exactly while a transaction is open on the handle.
                        // Only then are the commit and the new begin run, so the outcome is "ok ok
                        // ok" with a transaction and a single "ok" without, if nothing fails.
                        const bool open = sqlite3_get_autocommit(db.Handle()) == 0;
                        if (open) outcome = ExecOnHandle(db.Handle(), "commit") + " ";
                        outcome += ExecOnHandle(other.Handle(), op.Text);
                        if (open) outcome += " " + ExecOnHandle(db.Handle(), "begin");
                        break;
                    }
                }
            } catch (const DatabaseException& e) {
                // An exception is an outcome to compare, not a failure of the test, and the run
                // goes on with the next step.
                outcome = std::string(typeid(e).name()) + " " + std::to_string(static_cast<int>(e.ResultCode()));
            } catch (const std::exception& e) {
                outcome = typeid(e).name();
            }
            // This text is all that is compared for a step. The keys show what a failed write left
            // in the records, and depth beside autocommit shows the layer's view of the
            // transaction next to SQLite's. Steps without a table of their own show the first one.
            result.Steps.push_back(fmt::format("{} {} [{}] -> {} | keys {} | depth {} autocommit {}",
                                               static_cast<int>(op.What), table.Name(), op.Text, outcome,
                                               table.Keys(), db.TransactionDepth(),
                                               sqlite3_get_autocommit(db.Handle())));
        }
        // Read on the connection that made the writes, so rows of a transaction still open at the
        // end are included.
        result.Rows = RowsOf(db.Handle(), "main") + RowsOf(db.Handle(), "aux");
        return result;
    }
};

TEST_F(GeneratedKeyShortcutDifferentialTest, InsertsEndAsWithASavepointEachWhateverRunsBesideThem) {
    constexpr std::uint64_t runs = 400;
    for (std::uint64_t seed = 1; seed <= runs; ++seed) {
        const RunResult plain = Run(seed, false);
        const RunResult shortcut = Run(seed, true);
        const std::size_t steps = std::min(plain.Steps.size(), shortcut.Steps.size());
        // Finds the first step that differs. Later ones may differ only as its result, so the
        // failure shows this step with up to three before it, and the test ends there: for step 10
        // those are 7, 8 and 9.
        std::size_t step = 0;
        while (step < steps && plain.Steps[step] == shortcut.Steps[step]) ++step;
        if (step < steps || plain.Steps.size() != shortcut.Steps.size()) {
            std::string before;
            for (std::size_t i = step >= 3 ? step - 3 : 0; i < step; ++i) before += "  " + plain.Steps[i] + "\n";
            ADD_FAILURE() << "seed " << seed << ", step " << step << ", after:\n"
                          << before << "with a savepoint each:\n  " << (step < plain.Steps.size() ? plain.Steps[step] : "")
                          << "\nas the layer does it:\n  " << (step < shortcut.Steps.size() ? shortcut.Steps[step] : "");
            return;
        }
        // Reached only when all steps agree, so a difference here is one that no outcome or key
        // has shown.
        ASSERT_EQ(plain.Rows, shortcut.Rows) << "seed " << seed;
    }
}

}  // namespace
}  // namespace quillmere::mapping
