/*
 * Works out from a list file's bytes what an import should yield, as a reference to compare with.
 * Both readers start from Lines, which drops a byte order mark, decodes and splits at line feeds.
 * Both return no value for a refused or empty file, which differs from an empty list. Questions
 * are trimmed; catalogue fields are kept as they stand.
 */
#include "tests/fuzz/support/ListFileOracle.h"

#include "tests/fuzz/support/UnicodeOracle.h"

namespace quillmere::fuzz::lists {
namespace {

using CodePoints = std::vector<char32_t>;

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view EndMarker = "#END";
constexpr std::size_t ShortHeaderStart = 73, LongHeaderStart = 83, LongHeaderUnits = 8;
constexpr std::size_t RowFields = 8;

// The file's text as code points split at line feeds; none for a file that reads as the empty text.
std::optional<std::vector<CodePoints>> Lines(std::string_view fileBytes) {
    if (fileBytes.starts_with(ByteOrderMark)) fileBytes.remove_prefix(ByteOrderMark.size());
    if (fileBytes.empty()) return std::nullopt;
    // Starts with one line, so a text ending in a line feed has an empty last line that counts
    // below.
    std::vector<CodePoints> lines(1);
    for (const char32_t c : unicode::Decode(fileBytes).CodePoints) {
        if (c == U'\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    return lines;
}

std::vector<CodePoints> Split(const CodePoints& line, char32_t separator) {
    std::vector<CodePoints> parts(1);
    for (const char32_t c : line) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

}  // namespace

std::optional<std::vector<std::string>> ExpectedQuestions(std::string_view fileBytes) {
    const auto lines = Lines(fileBytes);
    if (!lines) return std::nullopt;
    std::vector<std::string> questions;
    if (lines->size() <= 2) return questions;
    // Lines count from 0: a trimmed second line of 8 or more UTF-16 units puts the first question
    // at index 83, a shorter one at 73.
    const std::size_t start = unicode::Utf16Units(unicode::Trimmed((*lines)[1])) >= LongHeaderUnits
                                  ? LongHeaderStart
                                  : ShortHeaderStart;
    for (std::size_t at = start; at < lines->size(); ++at) {
        const std::string line = unicode::Encode(unicode::Trimmed((*lines)[at]));
        // The marker ends the list wherever it stands in the line; blank lines before it count as
        // questions.
        if (line.find(EndMarker) != std::string::npos) return questions;
        questions.push_back(line);
    }
    return std::nullopt;  // no end line: the file is refused
}

std::optional<std::vector<CatalogRow>> ExpectedCatalog(std::string_view fileBytes) {
    const auto lines = Lines(fileBytes);
    if (!lines) return std::nullopt;
    std::vector<CatalogRow> rows;
    // A row needs a line after it: five lines give one row, at index 2, and six give two.
    for (std::size_t at = 2; at + 1 < lines->size(); at += 2) {
        const std::vector<CodePoints> fields = Split((*lines)[at], U';');
        // One short row refuses the whole file, including rows already read.
        if (fields.size() < RowFields) return std::nullopt;
        rows.push_back({unicode::Encode(fields[1]), unicode::Encode(fields[2]), unicode::Encode(fields[3]),
                        unicode::Encode(fields[5]), unicode::Encode(fields[6]), unicode::Encode(fields[7])});
    }
    return rows;
}

}  // namespace quillmere::fuzz::lists
