#include "data/ListImport.h"

#include "data/CatalogItem.h"
#include "data/DocumentFiles.h"
#include "data/LocalStore.h"
#include "data/LookupItem.h"
#include "data/TextFormats.h"
#include "data/Utf8Text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::data {
namespace {

using namespace ListImport;

// The lines of a text, split at line feeds as they are walked, without a copy of any; like a split
// of the whole text, it ends with the piece after the last line feed (empty when the text ends in one).
class LineWalk {
public:
    explicit LineWalk(std::string_view text) : rest_(text) {}

    // The next line, or nothing after the last.
    std::optional<std::string_view> Next() {
        if (done_) return std::nullopt;
        const std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos) {
            done_ = true;
            return rest_;
        }
        const std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return line;
    }
    // Whether the line Next gave last was ended by a line feed, so that another line follows it.
    bool AnotherFollows() const { return !done_; }

private:
    std::string_view rest_;
    bool done_ = false;
};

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
    LineWalk lines(text);
    std::vector<LookupItem> items;
    lines.Next();
    const std::optional<std::string_view> header = lines.Next();
    if (!header || !lines.AnotherFollows()) return items;  // 2 lines or fewer
    const std::size_t start =
        Utf16Length(Transform(*header)) >= LongHeaderLength ? LongHeaderStartLine : ShortHeaderStartLine;
    for (std::size_t at = 2; at < start; ++at) {
        if (!lines.Next()) return std::nullopt;
    }
    while (true) {
        const std::optional<std::string_view> next = lines.Next();
        if (!next) return std::nullopt;
        const std::string_view line = Transform(*next);
        if (line.find(ListEndMarker) != std::string_view::npos) return items;
        LookupItem item;
        item.Position = static_cast<std::int32_t>(items.size() + 1);
        item.Text = std::string(line);
        items.push_back(std::move(item));
    }
}

// The catalogue items of the file, or nothing when a row is short. The rows are the even lines from
// line 2 on that a line feed ends (the last line never is one); the list is made as long as they are
// many before it is filled.
std::optional<std::vector<CatalogItem>> ParseCatalogList(std::string_view text) {
    const auto lineFeeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    std::vector<CatalogItem> items;
    items.reserve(lineFeeds > 2 ? (lineFeeds - 1) / 2 : 0);
    LineWalk lines(text);
    for (std::size_t i = 0;; ++i) {
        const std::optional<std::string_view> line = lines.Next();
        if (!line || !lines.AnotherFollows()) return items;
        if (i < 2 || i % 2 != 0) continue;
        // Fields 0 to 7, split at every separator; fields after 7 are ignored.
        std::array<std::string_view, CatalogRowFields> fields;
        std::size_t count = 0;
        std::string_view rest = *line;
        for (; count + 1 < fields.size(); ++count) {
            const std::size_t end = rest.find(FieldSeparator);
            if (end == std::string_view::npos) break;
            fields[count] = rest.substr(0, end);
            rest.remove_prefix(end + 1);
        }
        if (count + 1 < fields.size()) return std::nullopt;
        fields[count] = rest.substr(0, rest.find(FieldSeparator));
        CatalogItem& item = items.emplace_back();
        item.Code.emplace(fields[1]);
        item.Name.emplace(fields[2]);
        item.Title.emplace(fields[3]);
        item.Extra.emplace(fields[5]);
        item.Kind.emplace(fields[6]);
        item.Status.emplace(fields[7]);
        item.Spare.emplace();
    }
}

// The items of a list file, or nothing when it is missing, empty or malformed. The file's text is
// gone before the items are stored.
template <class Parse>
auto ItemsOfListFile(std::string_view fileName, Parse parse) -> decltype(parse(std::string_view())) {
    const auto text = ReadListFile(fileName);
    if (!text) return std::nullopt;
    return parse(*text);
}

}  // namespace

void TextFormats::ImportLookupItems() {
    try {
        if (auto items = ItemsOfListFile(LookupListFile, ParseLookupList)) LocalStore::ReplaceTableB(std::move(*items));
    } catch (...) {
        // A failed import leaves the table as it was.
    }
}

void TextFormats::ImportCatalogItems() {
    try {
        if (auto items = ItemsOfListFile(CatalogListFile, ParseCatalogList))
            LocalStore::ReplaceTableA(std::move(*items));
    } catch (...) {
        // A failed import leaves the table as it was.
    }
}

std::vector<CatalogItem> TextFormats::GetCatalogItems() { return LocalStore::LoadCatalogItems(); }

std::vector<LookupItem> TextFormats::GetLookupItems() { return LocalStore::LoadLookupItems(); }

}  // namespace quillmere::data
