#include "data/LocalStore.h"

#include "data/SharedTexts.h"
#include "data/TextFormats.h"

#include <string_view>

namespace quillmere::data {
namespace {

// Before the first entry: a day that no DayKey equals (day keys are eight digits).
constexpr std::string_view NoDayText = "-";
constexpr std::string_view PaneTwoStartCaption = "PAUSE2 START";
constexpr std::string_view PaneTwoEndCaption = "PAUSE2 END";
constexpr std::string_view PaneThreeStartCaption = "PAUSE3 START";
constexpr std::string_view PaneThreeEndCaption = "PAUSE3 END";

HistoryRow MakeRow(const mapping::DateTime& time, std::optional<std::string> text) {
    HistoryRow row;
    row.Note = std::string();
    row.Text = std::move(text);
    row.Time = time;
    return row;
}

bool IsMarked(const EntryRecord& entry) { return entry.Slot1 == PaneTwoMarker || entry.Slot1 == PaneThreeMarker; }

bool OtherGroup(const EntryRecord& a, const EntryRecord& b) { return a.ItemName != b.ItemName || a.DayKey != b.DayKey; }

// The concatenated answers; slots without a value add nothing.
std::string SignatureOf(const EntryRecord& entry) {
    std::string signature;
    for (std::int32_t k = 1; k <= EntryRecord::SlotCount; ++k) signature += entry.GetSlot(k).value_or("");
    return signature;
}

mapping::DateTime TimeOf(const EntryRecord& entry, const std::optional<std::string>& sixDigits) {
    // A missing time leaves a short text, which parses as the current time (a running entry's end).
    return TextFormats::ParseTimestamp(entry.DayKey.value_or("") + sixDigits.value_or(""));
}

mapping::DateTime AnswerTime(const mapping::DateTime& start) {
    try {
        return TextFormats::ShiftBack(start);
    } catch (...) {
        return start;  // a start at the very first representable second
    }
}

}  // namespace

std::vector<HistoryRow> LocalStore::BuildHistoryRows() {
    const std::vector<EntryRecord> entries = LoadAllEntries();
    const std::size_t n = entries.size();
    std::vector<HistoryRow> rows;

    std::optional<std::string> previousName = std::string();
    std::optional<std::string> previousDay = std::string(NoDayText);
    std::string previousSignature;
    std::string signature;

    for (std::size_t i = 0; i < n; ++i) {
        const EntryRecord& e = entries[i];
        const bool marked = IsMarked(e);
        if (!marked) signature = SignatureOf(e);
        if (previousName != e.ItemName || previousDay != e.DayKey) previousSignature.clear();

        const mapping::DateTime start = TimeOf(e, e.StartTime);

        // An interruption entry has no answers: its slots hold only the marker.
        if (!marked && signature != previousSignature) {
            const mapping::DateTime answerTime = AnswerTime(start);
            for (std::int32_t k = 1; k <= EntryRecord::SlotCount; ++k) {
                std::optional<std::string> answer = e.GetSlot(k);
                if (answer == std::string()) break;
                // A slot without a value is no answer to upload, but does not end the answers.
                if (answer) rows.push_back(MakeRow(answerTime, std::move(answer)));
            }
        }

        bool emitStart = false, emitEnd = false;
        if (i == n - 1) {
            emitEnd = true;
        } else if (i == 0) {
            emitStart = true;
        } else if (OtherGroup(entries[i + 1], e)) {
            emitEnd = true;
        } else if (marked) {
            emitStart = emitEnd = true;
        } else if (signature != previousSignature || OtherGroup(entries[i - 1], e)) {
            emitStart = true;
        }

        const bool paneTwo = e.Slot1 == PaneTwoMarker, paneThree = e.Slot1 == PaneThreeMarker;
        if (emitStart) {
            if (paneTwo) rows.push_back(MakeRow(start, std::string(PaneTwoStartCaption)));
            if (paneThree) rows.push_back(MakeRow(start, std::string(PaneThreeStartCaption)));
            rows.push_back(MakeRow(start, e.ItemCode));
        }
        if (emitEnd) {
            const mapping::DateTime end = TimeOf(e, e.StopTime);
            if (paneTwo) rows.push_back(MakeRow(end, std::string(PaneTwoEndCaption)));
            if (paneThree) rows.push_back(MakeRow(end, std::string(PaneThreeEndCaption)));
            rows.push_back(MakeRow(end, e.ItemCode));
        }

        previousSignature = signature;
        previousName = e.ItemName;
        previousDay = e.DayKey;
    }
    return rows;
}

}  // namespace quillmere::data
