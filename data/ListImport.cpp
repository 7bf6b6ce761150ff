#include "data/ListImport.h"

#include "data/CatalogItem.h"
#include "data/DocumentFiles.h"
#include "data/LocalStore.h"
#include "data/LookupItem.h"
#include "data/StoreFailureText.h"
#include "data/TextFormats.h"
#include "data/Utf8Text.h"

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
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

constexpr std::string_view StoreNotOpenReason = "database not open";
constexpr std::string_view UnknownFailureReason = "unknown failure";

// Thrown by a walk over a file its format refuses: the replace it runs in leaves the table as it was.
struct MalformedListFile : std::runtime_error {
    MalformedListFile() : std::runtime_error("malformed list file") {}
};

// Hands `take` the lookup items of the file, one object refilled for each line; throws
// MalformedListFile when the file has no end line after its start.
template <class Take>
void WalkLookupList(std::string_view text, Take&& take) {
    LineWalk lines(text);
    lines.Next();
    const std::optional<std::string_view> header = lines.Next();
    if (!header || !lines.AnotherFollows()) return;  // 2 lines or fewer
    const std::size_t start =
        Utf16Length(Transform(*header)) >= LongHeaderLength ? LongHeaderStartLine : ShortHeaderStartLine;
    for (std::size_t at = 2; at < start; ++at) {
        if (!lines.Next()) throw MalformedListFile();
    }
    LookupItem item;
    item.Text.emplace();
    for (std::int32_t position = 1;; ++position) {
        const std::optional<std::string_view> next = lines.Next();
        if (!next) throw MalformedListFile();
        const std::string_view line = Transform(*next);
        if (line.find(ListEndMarker) != std::string_view::npos) return;
        item.Position = position;
        *item.Text = line;
        take(item);
    }
}

// Hands `take` the catalogue items of the file, one object refilled for each row; throws
// MalformedListFile at a short row. The rows are the even lines from line 2 on that a line feed ends
// (the last line never is one).
template <class Take>
void WalkCatalogList(std::string_view text, Take&& take) {
    CatalogItem item;
    item.Spare.emplace();
    LineWalk lines(text);
    for (std::size_t i = 0;; ++i) {
        const std::optional<std::string_view> line = lines.Next();
        if (!line || !lines.AnotherFollows()) return;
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
        if (count + 1 < fields.size()) throw MalformedListFile();
        fields[count] = rest.substr(0, rest.find(FieldSeparator));
        item.Code = fields[1];
        item.Name = fields[2];
        item.Title = fields[3];
        item.Extra = fields[5];
        item.Kind = fields[6];
        item.Status = fields[7];
        take(item);
    }
}

// Counts the items handed to the store and runs the caller's progress hook every
// ImportProgressInterval of them: an increment and a test per item, so that an import without a
// hook costs next to nothing more.
class ItemCount {
  public:
    explicit ItemCount(const TextFormats::ImportProgress& progress) : progress_(progress) {}

    void Add() {
        if (++count_ % TextFormats::ImportProgressInterval != 0 || !progress_) return;
        try {
            progress_();
        } catch (...) {
            // The import does not depend on what the caller does meanwhile.
        }
    }
    std::size_t Count() const { return count_; }

  private:
    const TextFormats::ImportProgress& progress_;
    std::size_t count_ = 0;
};

// Why an import stored nothing: the store is not open.
std::string NothingStoredReason() {
    std::string failure = LocalStore::LastSetUp().Failure;
    return failure.empty() ? std::string(StoreNotOpenReason) : failure;
}

// Reads the file of the list folder and has `replace` store what the walk makes of its text; the
// walk refuses a malformed file by throwing MalformedListFile.
template <class T, class Walk, class Replace>
ListImportEnd ImportFile(std::string_view fileName, const TextFormats::ImportProgress& progress, Walk walk,
                         Replace replace) {
    using Kind = ListImportEnd::Kind;
    try {
        const auto text = ReadListFile(fileName);
        if (!text) return {Kind::NoList, {}};
        if (LocalStore::Database() == nullptr) return {Kind::NotStored, NothingStoredReason()};
        // The text stays until the replace is over: a replace may walk it again, and the count is
        // the last walk's.
        std::size_t items = 0;
        replace([&text, &progress, &walk, &items](const std::function<void(T&)>& take) {
            ItemCount count(progress);
            walk(*text, [&take, &count](T& item) {
                take(item);
                count.Add();
            });
            items = count.Count();
        });
        // A replace that met damage it could not get past closes the store without storing.
        if (LocalStore::Database() == nullptr) return {Kind::NotStored, NothingStoredReason()};
        return {Kind::Imported, {}, items};
    } catch (const MalformedListFile&) {
        return {Kind::Malformed, {}};
    } catch (const std::exception& failure) {
        return {Kind::NotStored, StoreFailureText(failure)};
    } catch (...) {
        return {Kind::NotStored, std::string(UnknownFailureReason)};
    }
}

}  // namespace

// Each import walks the file's text as its items are stored, so that no list of them is ever held.
ListImportEnd TextFormats::ImportLookupItems(const ImportProgress& progress) {
    return ImportLookupItemsFrom(LookupListFile, progress);
}

ListImportEnd TextFormats::ImportCatalogItems(const ImportProgress& progress) {
    return ImportCatalogItemsFrom(CatalogListFile, progress);
}

ListImportEnd TextFormats::ImportLookupItemsFrom(std::string_view fileName, const ImportProgress& progress) {
    return ImportFile<LookupItem>(
        fileName, progress, [](std::string_view text, auto&& take) { WalkLookupList(text, take); },
        [](const LocalStore::ItemWalk<LookupItem>& items) { LocalStore::ReplaceTableB(items); });
}

ListImportEnd TextFormats::ImportCatalogItemsFrom(std::string_view fileName, const ImportProgress& progress) {
    return ImportFile<CatalogItem>(
        fileName, progress, [](std::string_view text, auto&& take) { WalkCatalogList(text, take); },
        [](const LocalStore::ItemWalk<CatalogItem>& items) { LocalStore::ReplaceTableA(items); });
}

std::vector<CatalogItem> TextFormats::GetCatalogItems() { return LocalStore::LoadCatalogItems(); }

std::vector<LookupItem> TextFormats::GetLookupItems() { return LocalStore::LoadLookupItems(); }

}  // namespace quillmere::data
