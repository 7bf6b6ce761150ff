// The upload block, built from a mark, history rows and a device identifier taken from the input,
// then read back as the service reads it: lines end at a line feed that no backslash escapes, fields
// end at such a ';', and "\\", "\;", "\n" and "\r" stand for a backslash, ';', a line feed and a
// carriage return. Every value must come back as it was given (a missing value as the empty text),
// with the header's time stamp, the rows' time stamps, the closing line and the device line in place;
// no raw carriage return may appear; and the block's UTF-16 length is that of its code points.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "data/HistoryRow.h"
#include "data/TextFormats.h"
#include "data/UploadBlock.h"
#include "mapping/ValueTypes.h"
#include "tests/fuzz/support/ByteReader.h"
#include "tests/fuzz/support/CalendarOracle.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzTargets.h"
#include "tests/fuzz/support/UnicodeOracle.h"

namespace quillmere::fuzz {
namespace {

using data::HistoryRow;
using data::UploadBlock;
using mapping::DateTime;

constexpr std::size_t MostRows = 8;
const calendar::Moment ClockMoment{2031, 12, 31, 23, 59, 58};

using Line = std::vector<std::string>;

// The block's lines, each split into its fields with the escapes resolved.
std::vector<Line> ReadBack(std::string_view block) {
    Check(!block.empty() && block.back() == '\n',
          [&] { return fmt::format("the block {} does not end with a line feed", Shown(block)); });
    std::vector<Line> lines;
    Line line;
    std::string field;
    for (std::size_t at = 0; at < block.size(); ++at) {
        const char c = block[at];
        Check(c != '\r',
              [&] { return fmt::format("the block {} holds a raw carriage return", Shown(block)); });
        if (c == '\\') {
            Check(at + 1 < block.size(), "the block ends in an escape");
            switch (block[++at]) {
                case '\\':
                    field += '\\';
                    break;
                case ';':
                    field += ';';
                    break;
                case 'n':
                    field += '\n';
                    break;
                case 'r':
                    field += '\r';
                    break;
                default:
                    Fail(fmt::format("the block {} holds an unknown escape at {}", Shown(block), at));
            }
        } else if (c == ';') {
            line.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            line.push_back(std::move(field));
            field.clear();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            field += c;
        }
    }
    return lines;
}

void CheckLine(const std::vector<Line>& lines, std::size_t index, const Line& expected,
               std::string_view block) {
    Check(index < lines.size() && lines[index] == expected, [&] {
        return fmt::format("line {} of the block {} does not read back as {} fields starting {}", index,
                           Shown(block), expected.size(), Shown(expected.front()));
    });
}

}  // namespace

int FuzzUploadBlock(const std::uint8_t* data, std::size_t size) {
    static const bool clockFixed = [] {
        data::TextFormats::SetClockForTesting(
            [] { return DateTime(calendar::SecondsOf(ClockMoment) * calendar::TicksPerSecond + 999); });
        return true;
    }();
    (void)clockFixed;

    ByteReader reader(data, size);
    const std::optional<std::string> mark = reader.OptionalText();
    const std::optional<std::string> device = reader.OptionalText();
    std::vector<HistoryRow> rows(reader.Byte() % (MostRows + 1));
    for (HistoryRow& row : rows) {
        row.Time = DateTime(static_cast<std::int64_t>(reader.Bits<std::uint64_t>() %
                                                      static_cast<std::uint64_t>(DateTime::MaxTicks + 1)));
        row.Text = reader.OptionalText();
        row.Note = reader.OptionalText();
    }

    const std::string block = UploadBlock::Build(mark, rows, device);
    const std::vector<Line> lines = ReadBack(block);
    Check(lines.size() == rows.size() + 3, [&] {
        return fmt::format("the block {} has {} lines for {} rows", Shown(block), lines.size(), rows.size());
    });
    CheckLine(lines, 0, {calendar::Stamp(ClockMoment), mark.value_or("")}, block);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string stamp =
            calendar::Stamp(calendar::MomentOfSeconds(rows[i].Time.Ticks() / calendar::TicksPerSecond));
        CheckLine(lines, i + 1, {stamp, rows[i].Text.value_or(""), rows[i].Note.value_or("")}, block);
    }
    CheckLine(lines, rows.size() + 1, {"{end}"}, block);
    CheckLine(lines, rows.size() + 2, {"{device}", device.value_or("")}, block);

    const std::size_t units = UploadBlock::CountUtf16Units(block);
    const std::size_t expectedUnits = unicode::Utf16Units(unicode::Decode(block).CodePoints);
    Check(units == expectedUnits,
          [&] { return fmt::format("the block counts {} UTF-16 units, expected {}", units, expectedUnits); });
    return 0;
}

}  // namespace quillmere::fuzz
