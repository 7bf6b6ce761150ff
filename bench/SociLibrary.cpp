/*
 * Stores benchmark rows in a SQLite database through SOCI and reads them back, whole or by key.
 * SOCI binds variables by reference, so an insert copies a row into plain variables before each
 * execution, and a read lets SOCI fill a RowFields from which the BenchRow is built. The
 * constructor opens the session the methods share; only the reusing look-up keeps a statement
 * between calls.
 */
#include "bench/SociLibrary.h"

// SOCI's configuration announces its Boost conversions, whose headers are not installed; none is used here.
#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "bench/DateText.h"

namespace quillmere::bench {

namespace {

constexpr const char* SelectByKeyNamedSql = R"(SELECT * FROM "BenchRow" WHERE "Id" = :id)";

// A null leaves the old text in `value`, and the indicator alone makes SOCI bind NULL: after
// "abc", a row without a text still has "abc" here but stores NULL.
void Set(std::string& value, soci::indicator& indicator, const std::optional<std::string>& text) {
    indicator = text ? soci::i_ok : soci::i_null;
    if (text) value = *text;
}

// The fetched text: copied out of a variable that is fetched into again (it keeps its buffer), moved
// out of one that is not.
std::optional<std::string> Text(const std::string& value, soci::indicator indicator) {
    if (indicator == soci::i_null) return std::nullopt;
    return value;
}
std::optional<std::string> Text(std::string&& value, soci::indicator indicator) {
    if (indicator == soci::i_null) return std::nullopt;
    return std::move(value);
}

// The variables a query reads one row into.
struct RowFields {
    long long id = 0, quantity = 0;
    std::string code, name, title, kind, note, extra, created;
    soci::indicator codeNull{}, nameNull{}, titleNull{}, kindNull{}, noteNull{}, extraNull{};
    double amount = 0;

    // Fills `row`, a new row where the caller keeps it; an rvalue gives its texts away.
    template <class Self>
    static void Fill(Self&& f, BenchRow& row) {
        row.Id = f.id;
        // The forward gives away one member at a time, so moving `code` out leaves `name` and the
        // rest intact for the lines below.
        row.Code = Text(std::forward<Self>(f).code, f.codeNull);
        row.Name = Text(std::forward<Self>(f).name, f.nameNull);
        row.Title = Text(std::forward<Self>(f).title, f.titleNull);
        row.Kind = Text(std::forward<Self>(f).kind, f.kindNull);
        row.Note = Text(std::forward<Self>(f).note, f.noteNull);
        row.Extra = Text(std::forward<Self>(f).extra, f.extraNull);
        row.Amount = f.amount;
        row.Quantity = f.quantity;
        row.CreatedAt = qm::DateTime(ParseDateText(f.created));
    }
    template <class Self>
    static std::optional<BenchRow> ToRow(Self&& f) {
        std::optional<BenchRow> row;
        Fill(std::forward<Self>(f), row.emplace());
        return row;
    }
};

// A query whose rows are read into `fields`.
soci::statement PrepareQuery(soci::session& sql, const char* text, RowFields& f) {
    // into() works by position, so this order must be that of the selected columns. Only the six
    // texts have an indicator; SOCI throws when a NULL arrives in one of the others. `f` must stay
    // in place while the statement is in use.
    return (sql.prepare << text, soci::into(f.id), soci::into(f.code, f.codeNull), soci::into(f.name, f.nameNull),
            soci::into(f.title, f.titleNull), soci::into(f.kind, f.kindNull), soci::into(f.note, f.noteNull),
            soci::into(f.extra, f.extraNull), soci::into(f.amount), soci::into(f.quantity), soci::into(f.created));
}

// A look-up by key whose row is read into `fields`.
soci::statement PrepareLookup(soci::session& sql, RowFields& f, long long& key) {
    return (sql.prepare << SelectByKeyNamedSql, soci::into(f.id), soci::into(f.code, f.codeNull),
            soci::into(f.name, f.nameNull), soci::into(f.title, f.titleNull), soci::into(f.kind, f.kindNull),
            soci::into(f.note, f.noteNull), soci::into(f.extra, f.extraNull), soci::into(f.amount),
            soci::into(f.quantity), soci::into(f.created), soci::use(key));
}

}  // namespace

// The statement refers to `fields` and `key`, so it is declared last: it is prepared after they
// exist and destroyed before them.
struct SociLibrary::Lookup {
    explicit Lookup(soci::session& sql) : statement(PrepareLookup(sql, fields, key)) {}

    RowFields fields;
    long long key = 0;
    soci::statement statement;
};

SociLibrary::SociLibrary(const std::string& path, const std::string& createTableSql)
    : sql_(std::make_unique<soci::session>(*soci::factory_sqlite3(), "db=" + path)) {
    *sql_ << createTableSql;
}

// Defined here because the unique_ptr members need Lookup and soci::session as complete types.
// lookup_ is declared after sql_, so its statement goes before the session closes.
SociLibrary::~SociLibrary() = default;

sqlite3* SociLibrary::Handle() const {
    // The downcast holds because the constructor opens the session with the SQLite backend. The
    // session still owns the connection, so the caller must not close it.
    return reinterpret_cast<sqlite3*>(static_cast<soci::sqlite3_session_backend*>(sql_->get_backend())->conn_);
}

void SociLibrary::InsertRows(const std::vector<BenchRow>& rows) {
    std::string code, name, title, kind, note, extra, created(DateTextLength, ' ');
    soci::indicator codeNull, nameNull, titleNull, kindNull, noteNull, extraNull;
    double amount = 0;
    long long quantity = 0;
    soci::statement insert =
        (sql_->prepare << std::string(InsertColumns) + " VALUES (:a, :b, :c, :d, :e, :f, :g, :h, :i)",
         soci::use(code, codeNull), soci::use(name, nameNull), soci::use(title, titleNull),
         soci::use(kind, kindNull), soci::use(note, noteNull), soci::use(extra, extraNull), soci::use(amount),
         soci::use(quantity), soci::use(created));
    *sql_ << "SAVEPOINT bulk";
    for (const BenchRow& row : rows) {
        Set(code, codeNull, row.Code);
        Set(name, nameNull, row.Name);
        Set(title, titleNull, row.Title);
        Set(kind, kindNull, row.Kind);
        Set(note, noteNull, row.Note);
        Set(extra, extraNull, row.Extra);
        amount = row.Amount;
        quantity = row.Quantity;
        // `created` was made DateTextLength characters long, so the date overwrites them in place.
        FormatDateText(row.CreatedAt.Ticks(), created.data());
        insert.execute(true);
    }
    *sql_ << "RELEASE bulk";
}

std::vector<BenchRow> SociLibrary::ReadRows() {
    std::vector<BenchRow> rows;
    RowFields fields;
    soci::statement query = PrepareQuery(*sql_, SelectAllSql, fields);
    // Without `true` this fetches nothing yet; the loop's first fetch() delivers the first row.
    query.execute();
    while (query.fetch()) RowFields::Fill(fields, rows.emplace_back());
    return rows;
}

std::optional<BenchRow> SociLibrary::FindPreparingEachTime(std::int64_t id) {
    RowFields fields;
    long long key = id;
    soci::statement query = PrepareLookup(*sql_, fields, key);
    // With `true` the first row is fetched too, and false means there is none.
    if (!query.execute(true)) return std::nullopt;
    return RowFields::ToRow(std::move(fields));
}

std::optional<BenchRow> SociLibrary::FindReusingStatement(std::int64_t id) {
    if (!lookup_) lookup_ = std::make_unique<Lookup>(*sql_);
    // The bound key is read at execution, so changing it is enough for a new search. On a miss
    // `fields` may still hold an earlier row, hence the return before it is read.
    lookup_->key = id;
    if (!lookup_->statement.execute(true)) return std::nullopt;
    return RowFields::ToRow(lookup_->fields);
}

}  // namespace quillmere::bench
