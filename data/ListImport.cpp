#include "data/ListImport.h"

#include "data/CatalogItem.h"
#include "data/DocumentFiles.h"
#include "data/LocalStore.h"
#include "data/LookupItem.h"
#include "data/TextFormats.h"
#include "data/Utf8Text.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

using namespace ListImport;

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(text.substr(from));
    return parts;
}

// The line transform: white space removed at both ends, as the pages remove it from typed texts.
std::string_view Transform(std::string_view line) { return Utf8Text::TrimWhiteSpace(line); }

// Length in UTF-16 code units of valid UTF-8 text.
std::size_t Utf16Length(std::string_view text) {
    std::size_t length = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) length += byte >= 0xF0 ? 2 : 1;
    }
    return length;
}

// The list file's text, or nothing when it is missing or empty.
std::optional<std::string> ReadListFile(std::string_view fileName) {
    if (!DocumentFiles::FileExists(ListFolderName, fileName)) return std::nullopt;
    std::string text = DocumentFiles::ReadText(ListFolderName, fileName);
    if (text.empty()) return std::nullopt;
    return text;
}

// The lookup items of the file, or nothing when it has no end line after its start.
std::optional<std::vector<LookupItem>> ParseLookupList(std::string_view text) {
    const std::vector<std::string_view> lines = Split(text, '\n');
    std::vector<LookupItem> items;
    if (lines.size() <= 2) return items;
    const std::size_t start =
        Utf16Length(Transform(lines[1])) >= LongHeaderLength ? LongHeaderStartLine : ShortHeaderStartLine;
    for (std::size_t at = start;; ++at) {
        if (at >= lines.size()) return std::nullopt;
        const std::string_view line = Transform(lines[at]);
        if (line.find(ListEndMarker) != std::string_view::npos) return items;
        LookupItem item;
        item.Position = static_cast<std::int32_t>(items.size() + 1);
        item.Text = std::string(line);
        items.push_back(std::move(item));
    }
}

// The catalogue items of the file, or nothing when a row is short.
std::optional<std::vector<CatalogItem>> ParseCatalogList(std::string_view text) {
    const std::vector<std::string_view> lines = Split(text, '\n');
    std::vector<CatalogItem> items;
    for (std::size_t i = 2; i + 1 < lines.size(); i += 2) {
        const std::vector<std::string_view> fields = Split(lines[i], FieldSeparator);
        if (fields.size() < CatalogRowFields) return std::nullopt;
        CatalogItem item;
        item.Code = std::string(fields[1]);
        item.Name = std::string(fields[2]);
        item.Title = std::string(fields[3]);
        item.Extra = std::string(fields[5]);
        item.Kind = std::string(fields[6]);
        item.Status = std::string(fields[7]);
        item.Spare = std::string();
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

void TextFormats::ImportLookupItems() {
    try {
        const auto text = ReadListFile(LookupListFile);
        if (!text) return;
        if (const auto items = ParseLookupList(*text)) LocalStore::ReplaceTableB(*items);
    } catch (...) {
        // A failed import leaves the table as it was.
    }
}

void TextFormats::ImportCatalogItems() {
    try {
        const auto text = ReadListFile(CatalogListFile);
        if (!text) return;
        if (const auto items = ParseCatalogList(*text)) LocalStore::ReplaceTableA(*items);
    } catch (...) {
        // A failed import leaves the table as it was.
    }
}

std::vector<CatalogItem> TextFormats::GetCatalogItems() { return LocalStore::LoadCatalogItems(); }

std::vector<LookupItem> TextFormats::GetLookupItems() { return LocalStore::LoadLookupItems(); }

}  // namespace quillmere::data
