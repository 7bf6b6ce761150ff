/*
 * Checks the text block built for an upload: a stamped header line, one line for each history row,
 * an end mark and a device line. The clock is fixed for the tests that build blocks, because the
 * header carries the current time. Values are escaped so that they cannot pass for separators or
 * lines, and the length of a text is counted in UTF-16 units, not bytes.
 */
#include "data/UploadBlock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/HistoryRow.h"
#include "data/TextFormats.h"

namespace quillmere::data {
namespace {

HistoryRow Row(mapping::DateTime time, std::optional<std::string> text, std::optional<std::string> note) {
    HistoryRow row;
    row.Time = time;
    row.Text = std::move(text);
    row.Note = std::move(note);
    return row;
}

class UploadBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 999 ms must be cut off, not rounded up: the header shows second 09.
        TextFormats::SetClockForTesting([] { return mapping::DateTime(2024, 2, 29, 7, 5, 9, 999); });
    }
    void TearDown() override { TextFormats::SetClockForTesting({}); }
};

TEST_F(UploadBlockTest, HeaderRowsClosingAndDevicePiecesFollowOneAnother) {
    const std::vector<HistoryRow> rows{
        Row(mapping::DateTime(2024, 2, 29, 7, 0, 0, 500), "A1B2C3", ""),
        Row(mapping::DateTime(2023, 12, 31, 23, 59, 58), std::nullopt, std::nullopt),
    };
    // A missing text or note gives an empty field just as an empty one does, so each row keeps
    // both separators.
    EXPECT_EQ(UploadBlock::Build("mark", rows, "device-id"),
              "20240229070509;mark\n"
              "20240229070000;A1B2C3;\n"
              "20231231235958;;\n"
              "{end}\n"
              "{device};device-id\n");
    EXPECT_EQ(UploadBlock::Build(std::nullopt, {}, std::nullopt), "20240229070509;\n{end}\n{device};\n");
}

TEST_F(UploadBlockTest, ValuesCannotAddLinesOrFields) {
    const struct {
        std::string value, escaped;
    } cases[] = {
        {"a;b", "a\\;b"},
        {"line\nbreak", "line\\nbreak"},
        {"cr\r\nlf", "cr\\r\\nlf"},
        {"back\\slash", "back\\\\slash"},
        {"\\;", "\\\\\\;"},  // an escape character cannot swallow the separator's escape
        {"tab\tand ünïcödé", "tab\tand ünïcödé"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(UploadBlock::EscapeValue(c.value), c.escaped);
    }

    const std::string forged = "x;y\n{end}\n{device};other\n20240101000000;z";
    const std::string block = UploadBlock::Build(forged, {Row(mapping::DateTime(2024, 1, 1), forged, forged)}, forged);
    // Header, row, end mark and device line make four breaks. The forged value holds three breaks
    // and is used four times, so without escaping there would be sixteen.
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 4);
    EXPECT_EQ(UploadBlock::RowPiece(Row(mapping::DateTime(2024, 1, 1), forged, "")),
              "20240101000000;" + UploadBlock::EscapeValue(forged) + ";\n");
}

TEST(UploadBlockLength, CountsUtf16CodeUnits) {
    // Grüße is seven bytes but five units. The split literals keep the letter b from being read as
    // another hexadecimal digit of the escape before it.
    const struct {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},
        {"abc;\n", 5},
        {"Grüße", 5},
        {"日本", 2},
        {"😀", 2},  // outside the basic plane: a surrogate pair
        {"a😀b", 4},
        {"a\xFF" "b", 3},     // an ill-formed byte reads as one U+FFFD
        {"\xE2\x82" "b", 2},  // so does a truncated sequence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UploadBlock::CountUtf16Units(c.text), c.units);
    }
}

}  // namespace
}  // namespace quillmere::data
