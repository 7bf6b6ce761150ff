#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the import of a list file must leave in its table, worked out from the file's bytes by the
// list files' format: the bytes are read as UTF-8 (a leading byte-order mark dropped, ill-formed
// sequences as U+FFFD) and split into lines at every line feed.
namespace quillmere::fuzz::lists {

// The catalogue fields the import stores.
struct CatalogRow {
    std::string Code, Name, Title, Extra, Kind, Status;
    friend bool operator==(const CatalogRow&, const CatalogRow&) = default;
};

// The question texts in position order; none when the table must stay as it was.
std::optional<std::vector<std::string>> ExpectedQuestions(std::string_view fileBytes);
// The catalogue rows in file order; none when the table must stay as it was.
std::optional<std::vector<CatalogRow>> ExpectedCatalog(std::string_view fileBytes);

}  // namespace quillmere::fuzz::lists
