#pragma once

// The few helpers that code on the raw SQLite C API writes for itself: check a result, run a
// statement text, prepare (and keep) a statement, bind and read an optional text.

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace quillmere::bench {

inline void Check(sqlite3* db, int result) {
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

inline void Exec(sqlite3* db, const char* sql) { Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

inline sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Check(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
    return statement;
}

// A statement prepared on its first use and kept for every later one, as code that runs the same
// statement again and again keeps it (the mapping layer keeps its insert statement so); finalized
// with its holder, before the connection closes.
class KeptStatement {
public:
    explicit KeptStatement(const char* sql) : sql_(sql) {}
    ~KeptStatement() { sqlite3_finalize(statement_); }
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;

    sqlite3_stmt* On(sqlite3* db) {
        if (statement_ == nullptr) statement_ = Prepare(db, sql_);
        return statement_;
    }

private:
    const char* sql_;
    sqlite3_stmt* statement_ = nullptr;
};

// Opens (or creates) the database file at `path` (or ":memory:") for reading and writing.
inline sqlite3* OpenRaw(const std::string& path) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : "cannot open " + path;
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    sqlite3_busy_timeout(db, 100);
    return db;
}

inline void BindText(sqlite3_stmt* statement, int position, const std::optional<std::string>& text) {
    if (text)
        sqlite3_bind_text(statement, position, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(statement, position);
}

// SQLite gives no pointer for a NULL (and a pointer to an empty text for an empty one).
inline std::optional<std::string> ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

}  // namespace quillmere::bench
