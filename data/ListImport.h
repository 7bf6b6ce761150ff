#pragma once

#include <cstddef>
#include <string_view>

// The two list files that the synchronisation downloads from the service and that
// TextFormats::ImportLookupItems and TextFormats::ImportCatalogItems read into their tables.
//
// Both files live in the documents folder's list folder (ListFolderName), are UTF-8 text, and are
// split into lines at each line feed only; lines are counted from 0. A carriage return before a line
// feed stays part of the line. The service writes them in exactly this form:
//
// Lookup list (LookupListFile): the question steps, read into LookupItem rows.
//   line 0                 ignored
//   line 1                 a header line whose length, after the line transform, chooses where the
//                          list starts: 8 or more characters (UTF-16 code units) -> line 83,
//                          fewer -> line 73
//   lines 2 .. start - 1   ignored
//   start, start + 1, ...  one question text per line; the k-th becomes Position k (from 1)
//   end line               the first line at or after start that contains ListEndMarker; it ends
//                          the list and is not part of it
//   The line transform removes white space at both ends of line 1 and of every list line: all of
//   Unicode's white space (Utf8Text::TrimWhiteSpace, the same trim as the pages' text transformation),
//   so a no-break or ideographic space, or the CR of a CR LF line end, counts for nothing. A file
//   without an end line after its start is refused (its table is kept); a file of 2 lines or fewer
//   empties the table.
//
// Catalogue list (CatalogListFile): the items, read into CatalogItem rows.
//   lines 0, 1             ignored
//   lines 2, 4, 6, ...     one row each, as long as the line number is below the number of lines
//                          minus 1 (so the file should end with a line feed; its last line is never
//                          a row)
//   odd lines              ignored
//   A row is split at every ';' into fields counted from 0, not trimmed, empty fields kept; it must
//   have at least 8 fields:
//     field 0  ignored            field 4  ignored
//     field 1  CatalogItem.Code   field 5  CatalogItem.Extra
//     field 2  CatalogItem.Name   field 6  CatalogItem.Kind
//     field 3  CatalogItem.Title  field 7  CatalogItem.Status
//     fields after 7 ignored; CatalogItem.Spare is set to the empty text.
//   A row of fewer than 8 fields refuses the whole file (its table is kept); a file of 3 lines or
//   fewer empties the table. With CR LF line ends the CR stays at the end of field 7 (Status) or of
//   the last field of the row.
//
// A missing or empty file leaves its table as it was.
namespace quillmere::data::ListImport {

inline constexpr std::string_view ListFolderName = "lists";
inline constexpr std::string_view LookupListFile = "lookup.txt";
inline constexpr std::string_view CatalogListFile = "catalog.txt";
inline constexpr std::string_view ListEndMarker = "#END";

inline constexpr char FieldSeparator = ';';
// Lookup list start lines, chosen by the length of the transformed line 1.
inline constexpr std::size_t ShortHeaderStartLine = 73;
inline constexpr std::size_t LongHeaderStartLine = 83;
inline constexpr std::size_t LongHeaderLength = 8;
// Fields a catalogue row must have.
inline constexpr std::size_t CatalogRowFields = 8;

}  // namespace quillmere::data::ListImport
