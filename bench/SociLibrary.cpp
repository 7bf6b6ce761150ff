#include "bench/SociLibrary.h"

// SOCI's configuration announces its Boost conversions, whose headers are not installed; none is used here.
#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

namespace quillmere::bench {

namespace {

void Set(std::string& value, soci::indicator& indicator, const std::optional<std::string>& text) {
    indicator = text ? soci::i_ok : soci::i_null;
    if (text) value = *text;
}

std::optional<std::string> Get(const std::string& value, soci::indicator indicator) {
    if (indicator == soci::i_null) return std::nullopt;
    return value;
}

}  // namespace

SociLibrary::SociLibrary(const std::string& path, const std::string& createTableSql)
    : sql_(std::make_unique<soci::session>(*soci::factory_sqlite3(), "db=" + path)) {
    *sql_ << createTableSql;
}

SociLibrary::~SociLibrary() = default;

sqlite3* SociLibrary::Handle() const {
    return reinterpret_cast<sqlite3*>(
        static_cast<soci::sqlite3_session_backend*>(sql_->get_backend())->conn_);
}

void SociLibrary::Insert(const std::vector<BenchRow>& rows) {
    std::string code, name, title, kind, note, extra, created;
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
        created = row.CreatedAt.ToText();
        insert.execute(true);
    }
    *sql_ << "RELEASE bulk";
}

std::vector<BenchRow> SociLibrary::ReadAll() {
    std::vector<BenchRow> rows;
    long long id = 0, quantity = 0;
    std::string code, name, title, kind, note, extra, created;
    soci::indicator codeNull, nameNull, titleNull, kindNull, noteNull, extraNull;
    double amount = 0;
    soci::statement query =
        (sql_->prepare << SelectAllSql, soci::into(id), soci::into(code, codeNull),
         soci::into(name, nameNull), soci::into(title, titleNull), soci::into(kind, kindNull),
         soci::into(note, noteNull), soci::into(extra, extraNull), soci::into(amount), soci::into(quantity),
         soci::into(created));
    query.execute();
    while (query.fetch()) {
        BenchRow row;
        row.Id = id;
        row.Code = Get(code, codeNull);
        row.Name = Get(name, nameNull);
        row.Title = Get(title, titleNull);
        row.Kind = Get(kind, kindNull);
        row.Note = Get(note, noteNull);
        row.Extra = Get(extra, extraNull);
        row.Amount = amount;
        row.Quantity = quantity;
        row.CreatedAt = qm::DateTime::Parse(created);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace quillmere::bench
