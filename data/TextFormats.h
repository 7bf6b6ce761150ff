#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/ValueTypes.h"

namespace quillmere::data {

struct CatalogItem;
struct LookupItem;

// How a list import ended.
struct ListImportEnd {
    enum class Kind {
        Imported,   // the table now holds the file's items (none, for a file too short to hold any)
        NoList,     // the file is missing, empty or unreadable: the table stays
        Malformed,  // the file breaks its format: the table stays
        NotStored,  // the database failed: the table stays (see Reason)
    };
    Kind What = Kind::NoList;
    std::string Reason;     // why the database failed, in the user's words; empty otherwise
    std::size_t Items = 0;  // how many items the table holds now, when Imported
};

// The three texts of one reading of the clock: never a new day with an old hour.
struct TimestampParts {
    std::string TimeStamp;     // 14 digits: yyyyMMddHHmmss
    std::string DayKey;        // its first 8 digits
    std::string SixDigitTime;  // its last 6 digits: HHmmss
};

// The system's one time representation, the 14-digit time stamp "yyyyMMddHHmmss" of the device's
// local wall-clock time, and the ways a six-digit time of day "HHmmss" is shown. Also the two list
// file imports (see data/ListImport.h for the file formats).
class TextFormats {
public:
    using DateTime = mapping::DateTime;
    // The source of the current local date and time.
    using Clock = std::function<DateTime()>;

    // Pane label time: hours and minutes, "HH:mm".
    static constexpr std::string_view PaneTimeFormat = "{:02}:{:02}";
    // Shown time with seconds, "HH:mm:ss" (eight characters).
    static constexpr std::string_view ShownTimeFormat = "{:02}:{:02}:{:02}";
    // A time stamp and one text: the first line of the upload, "<14 digits>;<text>" and a line feed.
    static constexpr std::string_view StampedValueFormat = "{0};{1}\n";

    // Replaces the clock (tests fix the time with it); an empty function restores the device clock.
    static void SetClockForTesting(Clock clock);

    // The current local date and time: one reading of the clock.
    static DateTime Now();
    // The 14-digit time stamp of one reading of the clock.
    static std::string NowTimestamp();
    // Time stamp, day key and six-digit time, all of one reading of the clock.
    static TimestampParts NowParts();

    // The 14-digit time stamp of t; fractions of a second are dropped.
    static std::string ToTimestamp(const DateTime& t);
    // The date and time of the first 14 characters ("yyyyMMddHHmmss", digits only; anything after
    // them is ignored). A shorter or malformed text, or one naming no real date and time, gives the
    // current time. Never throws.
    static DateTime ParseTimestamp(std::string_view text);
    // The time stamp two seconds before the one given; the text unchanged when it does not parse.
    static std::string ShiftTimestamp(std::string_view text);
    // The answer rows of the upload lie this much before their entry's start.
    static DateTime ShiftBack(const DateTime& t);

    // "HH:mm:ss" of a six-digit time; NoTimeText for no value or the empty text. A group that is not
    // two digits, or is missing from a shorter text, counts as 0.
    static std::string FormatSixDigits(const std::optional<std::string>& text);
    // "HH:mm" of a six-digit time, the minute rounded up from 30 seconds on without carrying into the
    // hour ("125930" gives "12:60"); EmptyTimeText for no value or the empty text.
    static std::string FormatSixDigitsRounded(const std::optional<std::string>& text);
    // Whether the text has eight characters with TimeSeparator at positions 2 and 5.
    static bool IsSeparatedTime(std::string_view text);
    // StampedValueFormat of the current time stamp and the value.
    static std::string FormatWithNow(std::string_view value);

    // Runs now and then while an import stores its items (every ImportProgressInterval items), so
    // that a caller on a window's thread can keep it painted. Whatever it throws is dropped.
    using ImportProgress = std::function<void()>;
    static constexpr std::uint32_t ImportProgressInterval = 4096;

    // Read the list files of the list folder into their tables (see data/ListImport.h). A missing,
    // empty or malformed file leaves its table as it was; nothing is ever raised. They tell how the
    // import ended.
    static ListImportEnd ImportLookupItems(const ImportProgress& progress = {});
    static ListImportEnd ImportCatalogItems(const ImportProgress& progress = {});
    // The same from another file of the list folder (a list just received, before it takes the list
    // file's place).
    static ListImportEnd ImportLookupItemsFrom(std::string_view fileName,
                                               const ImportProgress& progress = {});
    static ListImportEnd ImportCatalogItemsFrom(std::string_view fileName,
                                                const ImportProgress& progress = {});

    // The stored lists, as LocalStore gives them.
    static std::vector<CatalogItem> GetCatalogItems();
    static std::vector<LookupItem> GetLookupItems();
};

}  // namespace quillmere::data
