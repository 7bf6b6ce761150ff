#pragma once

// A catalogue list file as the service writes it (see data/ListImport.h), and its import into the
// catalogue table written on the raw SQLite C API the way a user of it would, for the same table as
// the application's import: read the file whole, drop a byte-order mark, clean invalid UTF-8 into a
// new text (each ill-formed part becomes U+FFFD, byte by byte), walk its lines and fields without
// copying them, bind the fields in place, one savepoint.

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/RawSqlite.h"

namespace quillmere::bench {

// A file of `lines` lines, each ending in a line feed: two header lines, then one item per even line
// (the rows) and a comment on each odd line. With `illFormed`, some rows and comments hold bytes that
// are not UTF-8, so that a check can see both imports clean them alike.
inline std::string MakeCatalogueText(int lines, bool illFormed = false) {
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
        if (illFormed && line % 7 == 3) text.insert(text.size() - 4, line % 2 == 0 ? "\xC3(\xE2\x82" : "\xF0\x9F\x98\xFF");
    }
    return text;
}

// The whole file, read at once into a text of its size.
inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The text with every maximal ill-formed UTF-8 subsequence replaced by U+FFFD, a byte at a time.
inline std::string CleanUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            text += bytes[at++];
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        std::size_t good = 1;
        while (good < length && at + good < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[at + good]);
            if (next < (good == 1 ? low : 0x80) || next > (good == 1 ? high : 0xBF)) break;
            ++good;
        }
        if (length != 0 && good == length) {
            text.append(bytes.substr(at, length));
        } else {
            text += "\xEF\xBF\xBD";
        }
        at += good;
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
    std::string bytes = ReadWhole(path);
    if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    const std::string text = CleanUtf8(bytes);
    bytes = std::string();  // only the clean text is kept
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
