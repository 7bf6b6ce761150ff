#pragma once

// The record type the benchmarks store and read, and its rows.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "mapping/RecordDescription.h"
#include "mapping/ValueTypes.h"

namespace quillmere::bench {

namespace qm = quillmere::mapping;

// One record type of ten columns: an auto-number key of type Key, six texts (some NULL), a double, an
// integer and a date-time stored as text. Every key type makes the same table.
template <class Key>
struct BasicBenchRow {
    Key Id = 0;
    std::optional<std::string> Code, Name, Title, Kind, Note, Extra;
    double Amount = 0;
    std::int64_t Quantity = 0;
    qm::DateTime CreatedAt;

    static const qm::RecordDescription& Describe() {
        static const qm::RecordDescription description =
            qm::RecordDescription::For<BasicBenchRow>("BenchRow")
                .Property(QUILLMERE_MEMBER(BasicBenchRow, Id), qm::KeyColumnAttribute{}, qm::AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(BasicBenchRow, Code))
                .Property(QUILLMERE_MEMBER(BasicBenchRow, Name))
                .Property(QUILLMERE_MEMBER(BasicBenchRow, Title))
                .Property(QUILLMERE_MEMBER(BasicBenchRow, Kind))
                .Property(QUILLMERE_MEMBER(BasicBenchRow, Note))
                .Property(QUILLMERE_MEMBER(BasicBenchRow, Extra))
                .Property(QUILLMERE_MEMBER(BasicBenchRow, Amount))
                .Property(QUILLMERE_MEMBER(BasicBenchRow, Quantity))
                .Property(QUILLMERE_MEMBER(BasicBenchRow, CreatedAt))
                .Build();
        return description;
    }
};
using BenchRow = BasicBenchRow<std::int64_t>;

template <class Row = BenchRow>
std::vector<Row> MakeRows(int count) {
    std::vector<Row> rows(static_cast<std::size_t>(count));
    const qm::DateTime start(2024, 1, 1, 8, 0, 0);
    for (int i = 0; i < count; ++i) {
        Row& row = rows[static_cast<std::size_t>(i)];
        char text[48];
        std::snprintf(text, sizeof text, "C%06d", i);
        row.Code = text;
        std::snprintf(text, sizeof text, "Catalogue item number %d", i);
        row.Name = text;
        std::snprintf(text, sizeof text, "Title %d", i % 97);
        if (i % 3 != 0) row.Title = text;
        std::snprintf(text, sizeof text, "K%d", i % 5);
        row.Kind = text;
        if (i % 2 == 0) row.Note = "A note that is somewhat longer than the other texts of the row";
        if (i % 7 == 0) row.Extra = "x";
        row.Amount = i * 1.25;
        row.Quantity = i;
        row.CreatedAt = start.AddSeconds(i);
    }
    return rows;
}

// The insert text that every library runs (SOCI names its placeholders).
inline constexpr const char* InsertColumns =
    R"(INSERT INTO "BenchRow" ("Code", "Name", "Title", "Kind", "Note", "Extra", "Amount", "Quantity", "CreatedAt"))";
inline constexpr const char* SelectAllSql = R"(SELECT * FROM "BenchRow")";

}  // namespace quillmere::bench
