#pragma once

// A catalogue list file as the service writes it (see data/ListImport.h), and its import into the
// catalogue table written on the raw SQLite C API the way a user of it would: read the file whole,
// walk its lines and fields without copying them, bind the fields in place, one savepoint.

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/RawSqlite.h"

namespace quillmere::bench {

// A file of `lines` lines, each ending in a line feed: two header lines, then one item per even line
// (the rows) and a comment on each odd line.
inline std::string MakeCatalogueText(int lines) {
    std::string text = "Catalogue\nversion 7\n";
    for (int line = 2; line < lines; ++line) {
        const std::string n = std::to_string(line / 2);
        if (line % 2 == 0) {
            char code[16];
            std::snprintf(code, sizeof code, "A%05d", line / 2 % 100'000);
            text += n + ";" + code + ";Catalogue item " + n + ";Title of item " + std::to_string(line % 97) +
                    ";pc;Extra " + std::to_string(line % 13) + ";K" + std::to_string(line % 5) + ";" +
                    (line % 3 == 0 ? "inactive" : "active") + "\n";
        } else {
            text += "# checked " + n + "\n";
        }
    }
    return text;
}

// The rows a catalogue file of that many lines gives: its even lines from 2 on, except the last line.
inline int CatalogueRows(int lines) { return (lines - 1) / 2; }

inline constexpr const char* ClearCatalogueSql = R"(DELETE FROM "CatalogItem")";
inline constexpr const char* CatalogueInsertSql =
    R"(INSERT INTO "CatalogItem" ("Code", "Name", "Title", "Kind", "Status", "Extra", "Spare") )"
    R"(VALUES (?, ?, ?, ?, ?, ?, ?))";

// Replaces the catalogue table by the rows of the file at `path`; a row of fewer than 8 fields
// leaves the table as it was. Returns whether the table was replaced.
inline bool RawImportCatalogue(sqlite3* db, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.empty()) return false;

    Exec(db, "SAVEPOINT import");
    Exec(db, ClearCatalogueSql);
    sqlite3_stmt* insert = Prepare(db, CatalogueInsertSql);
    const auto bind = [&](int position, std::string_view field) {
        sqlite3_bind_text(insert, position, field.data(), static_cast<int>(field.size()), SQLITE_STATIC);
    };
    bool complete = true;
    std::size_t line = 0;
    for (std::size_t from = 0, end; complete && (end = text.find('\n', from)) != std::string::npos;
         from = end + 1, ++line) {
        if (line < 2 || line % 2 != 0) continue;
        const std::string_view row(text.data() + from, end - from);
        std::array<std::string_view, 8> fields;
        std::size_t count = 0, start = 0;
        for (std::size_t at; count < fields.size() - 1 && (at = row.find(';', start)) != std::string_view::npos;
             start = at + 1)
            fields[count++] = row.substr(start, at - start);
        if (count < fields.size() - 1) {
            complete = false;
            break;
        }
        // The eighth field ends at the next separator, or with the row.
        fields[count] = row.substr(start, row.find(';', start) - start);
        bind(1, fields[1]);
        bind(2, fields[2]);
        bind(3, fields[3]);
        bind(4, fields[6]);
        bind(5, fields[7]);
        bind(6, fields[5]);
        bind(7, "");  // Spare: the empty text
        Check(db, sqlite3_step(insert));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, complete ? "RELEASE import" : "ROLLBACK TO import; RELEASE import");
    return complete;
}

}  // namespace quillmere::bench
