#pragma once

// A catalogue list file as the service writes it (see data/ListImport.h), and its import into the
// catalogue table written on the raw SQLite C API the way a user of it would, for the same table as
// the application's import: read the file whole, drop a byte-order mark, check it as UTF-8 and keep
// it as read when it is well-formed (else clean it into a new text, each ill-formed part becoming
// U+FFFD), walk its lines and fields without copying them, bind the fields in place, one savepoint.

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/RawSqlite.h"

namespace quillmere::bench {

// Line `line` (from 2 on) of a catalogue file, with its line feed: an item on each even line (the
// rows) and a comment on each odd line. With `illFormed`, some rows and comments hold bytes that are
// not UTF-8, so that a check can see both imports clean them alike.
inline std::string CatalogueLine(int line, bool illFormed) {
    const std::string n = std::to_string(line / 2);
    std::string text;
    if (line % 2 == 0) {
        char code[16];
        std::snprintf(code, sizeof code, "A%05d", line / 2 % 100'000);
        text = n + ";" + code + ";Catalogue item " + n + ";Title of item " + std::to_string(line % 97) + ";pc;Extra " +
               std::to_string(line % 13) + ";K" + std::to_string(line % 5) + ";" +
               (line % 3 == 0 ? "inactive" : "active") + "\n";
    } else {
        text = "# checked " + n + "\n";
    }
    if (illFormed && line % 7 == 3) text.insert(text.size() - 4, line % 2 == 0 ? "\xC3(\xE2\x82" : "\xF0\x9F\x98\xFF");
    return text;
}

inline constexpr std::string_view CatalogueHead = "Catalogue\nversion 7\n";

// A file of `lines` lines, each ending in a line feed: two header lines, then CatalogueLine's.
inline std::string MakeCatalogueText(int lines, bool illFormed = false) {
    std::string text(CatalogueHead);
    for (int line = 2; line < lines; ++line) text += CatalogueLine(line, illFormed);
    return text;
}

// The longest such file of at most `bytes` bytes; `lines` is set to its number of lines.
inline std::string MakeCatalogueTextUpTo(std::size_t bytes, int& lines) {
    std::string text(CatalogueHead);
    text.reserve(bytes);
    for (lines = 2;; ++lines) {
        const std::string next = CatalogueLine(lines, false);
        if (text.size() + next.size() > bytes) return text;
        text += next;
    }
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

// Length of the well-formed UTF-8 sequence at bytes[at]; when it is ill-formed, 0, and `part` is the
// length of its maximal ill-formed subpart (at least 1).
inline std::size_t SequenceLength(std::string_view bytes, std::size_t at, std::size_t& part) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    part = 1;
    if (lead < 0x80) return 1;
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
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
        part = i + 1;
    }
    return length;
}

// Whether the bytes are well-formed UTF-8 throughout; runs of ASCII are passed over eight bytes at
// a time, as anyone checking megabytes of mostly ASCII text does.
inline bool IsWellFormedUtf8(std::string_view bytes) {
    std::size_t at = 0, part = 0;
    while (at < bytes.size()) {
        std::uint64_t eight = 0;
        if (bytes.size() - at >= sizeof eight) {
            std::memcpy(&eight, bytes.data() + at, sizeof eight);
            if ((eight & 0x8080808080808080U) == 0) {
                at += sizeof eight;
                continue;
            }
        }
        const std::size_t length = SequenceLength(bytes, at, part);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// The text with every maximal ill-formed UTF-8 subsequence replaced by U+FFFD.
inline std::string CleanUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0, part = 0;
    while (at < bytes.size()) {
        if (const std::size_t length = SequenceLength(bytes, at, part)) {
            text.append(bytes.substr(at, length));
            at += length;
        } else {
            text += "\xEF\xBF\xBD";
            at += part;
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

// Replaces the catalogue table by the rows of the file at `path`, through the insert statement kept
// by the caller (CatalogueInsertSql); a row of fewer than 8 fields leaves the table as it was.
// Returns whether the table was replaced.
inline bool RawImportCatalogue(sqlite3* db, KeptStatement& kept, const std::string& path) {
    std::string text = ReadWhole(path);
    if (std::string_view(text).starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    if (!IsWellFormedUtf8(text)) text = CleanUtf8(text);  // a well-formed file is kept as read
    if (text.empty()) return false;

    Exec(db, "SAVEPOINT import");
    Exec(db, ClearCatalogueSql);
    sqlite3_stmt* insert = kept.On(db);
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
    Exec(db, complete ? "RELEASE import" : "ROLLBACK TO import; RELEASE import");
    return complete;
}

}  // namespace quillmere::bench
