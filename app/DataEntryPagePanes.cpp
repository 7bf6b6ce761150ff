// The timing panes of the data-entry page, the saving of the day's entries, the reload of the day
// and the hand-over to the record list page.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "app/DataEntryPage.h"
#include "app/TextTransform.h"
#include "data/BrowseItem.h"
#include "data/LocalStore.h"
#include "data/SharedTexts.h"
#include "toolkit/Notices.h"

namespace quillmere::app {

namespace tk = quillmere::toolkit;
using data::EntryRecord;
using data::LocalStore;
using data::TextFormats;

namespace {

// Put into Slot1 of an entry that the record list asked to remove, until the removal walk drops it:
// neither a pane marker, nor the empty text, nor a six-character code.
constexpr std::string_view RemovalMarker = "[remove]";

constexpr std::size_t SixDigitTimeLength = 6;

// The empty text, as opposed to a text without a value.
bool IsEmptyText(const std::optional<std::string>& text) { return text.has_value() && text->empty(); }

// A time that was set: neither missing nor the empty text (the page never stores the empty text, but
// a day may hold it, and it means no more than a missing time).
bool HasTime(const std::optional<std::string>& time) { return time.has_value() && !time->empty(); }

bool IsPaneTwoEntry(const EntryRecord& entry) { return entry.Slot1 == data::PaneTwoMarker; }
bool IsPaneThreeEntry(const EntryRecord& entry) { return entry.Slot1 == data::PaneThreeMarker; }

// What the page shows running when this entry is the newest: an interruption not ended, or an
// activity started and not stopped.
bool IsStillOpen(const EntryRecord& entry) {
    if (HasTime(entry.StopTime)) return false;
    return IsPaneTwoEntry(entry) || IsPaneThreeEntry(entry) || HasTime(entry.StartTime);
}

bool ShowsEmptyTime(const tk::Label& label) { return label.Text() == data::EmptyTimeText; }

// What the failure notices of the page say failed; each goes again once that has worked.
constexpr std::string_view SaveFailedText = "Saving failed";
constexpr std::string_view LogFailedText = "Writing the history failed";
constexpr std::string_view ReadFailedText = "Reading today's entries failed";
// Kept by the page for its next save.
constexpr std::string_view EntriesKeptText = "The entries are kept and written at the next save.";
constexpr std::string_view LinesKeptText = "Its lines are kept and written at the next save.";
// Kept by the application once the page is left: only a data-entry page stores them, or the program
// with one last try as it ends, so the user who sees this on another page must know both.
constexpr std::string_view EntriesKeptAfterLeavingText =
    "The entries are kept for the data-entry page, which shows them when opened again and writes them at "
    "its next save, or the program as it ends.";
constexpr std::string_view LinesKeptAfterLeavingText =
    "Its lines are kept for the data-entry page, which writes them at its next save, or the program as it "
    "ends.";
// Told by a page that takes over what an earlier page could not store, until its save stores it.
constexpr std::string_view HeldEntriesShownText =
    "Entries that could not be stored before are shown here; they are written at the next save.";
constexpr std::string_view HeldLinesText =
    "History lines that could not be written before are written at the next save.";

// Day, time stamp and time of one clock reading.
data::TimestampParts PartsOf(const mapping::DateTime& moment) {
    std::string stamp = TextFormats::ToTimestamp(moment);
    return {stamp, stamp.substr(0, 8), stamp.substr(8, 6)};
}

// A time as the record list shows it, back in the stored form: the separators removed. Only a
// six-digit result is a stored time; anything else (the list's text for a missing time included)
// gives nothing and leaves the entry's time as it was.
std::optional<std::string> StoredTimeOf(const std::optional<std::string>& shown) {
    if (!shown || *shown == data::NoTimeText) return std::nullopt;
    std::string digits = *shown;
    std::erase(digits, data::TimeSeparator);
    const bool sixDigits = digits.size() == SixDigitTimeLength &&
                           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!sixDigits) return std::nullopt;
    return digits;
}

}  // namespace

// What differs between pane 2 and pane 3.
struct DataEntryPage::InterruptionPane {
    bool DataEntryPage::*OwnFlag;
    bool DataEntryPage::*OtherFlag;
    std::shared_ptr<tk::Label> DataEntryPage::*StartLabel;
    std::shared_ptr<tk::Label> DataEntryPage::*StopLabel;
    std::string_view StartEvent;
    std::string_view StopEvent;
    std::string_view Marker;
};

data::CatalogItem DataEntryPage::FindByCode(const std::optional<std::string>& code) const {
    const auto found = std::find_if(CatalogItems.begin(), CatalogItems.end(),
                                    [&](const data::CatalogItem& item) { return item.Code == code; });
    if (found != CatalogItems.end()) return *found;
    data::CatalogItem kept;
    kept.Code = code;
    return kept;
}

EntryRecord DataEntryPage::OpenEntry(const data::TimestampParts& now) const {
    EntryRecord entry;
    entry.ItemName = CurrentItem.Name;
    entry.ItemCode = CurrentItem.Code;
    entry.DayKey = now.DayKey;
    entry.TimeStamp = now.TimeStamp;
    return entry;
}

EntryRecord& DataEntryPage::FillPickSlots(EntryRecord& entry) const {
    for (std::int32_t i = 0; i < EntryRecord::SlotCount; ++i) {
        entry.SetSlot(i + 1, PickedItems[static_cast<std::size_t>(i)].Code.value_or(std::string()));
    }
    return entry;
}

void DataEntryPage::SavePane1(tk::Element&, const tk::EventArgs&) {
    if (PaneTwoRunning || PaneThreeRunning) return;
    // One clock reading per press: day, time stamp, time and history can never straddle midnight.
    const mapping::DateTime moment = TextFormats::Now();
    const data::TimestampParts now = PartsOf(moment);
    // The label, not the entries, tells a start from a stop: after the first start every press stops
    // (again) until a look-up of another item clears the labels.
    const bool starting = !PaneOneRunning && ShowsEmptyTime(*PaneOneStartLabel);
    if (DayEntries.empty()) {
        EntryRecord entry = OpenEntry(now);
        DayEntries.push_back(FillPickSlots(entry));
    } else if (starting) {
        EntryRecord entry = OpenEntry(now);
        DayEntries.insert(DayEntries.begin(), FillPickSlots(entry));
    }
    if (starting) {
        PaneOneStartLabel->SetText(TextFormats::FormatSixDigitsRounded(now.SixDigitTime));
        PaneOneRunning = true;
        DayEntries.front().StartTime = now.SixDigitTime;
    } else {
        PaneOneStopLabel->SetText(TextFormats::FormatSixDigitsRounded(now.SixDigitTime));
        PaneOneRunning = false;
        DayEntries.front().StopTime = now.SixDigitTime;
    }
    std::vector<HistoryLine> log;
    if (!starting) log.push_back({moment, std::string(PaneOneStopEvent)});
    log.push_back({moment, CurrentItem.Code});
    // The page shows the press before it is stored: should storing fail, the panes still match
    // the entries.
    UpdatePanes();
    SaveDay(std::move(log));
}

void DataEntryPage::SavePane2(tk::Element&, const tk::EventArgs&) {
    static constexpr InterruptionPane Pane{&DataEntryPage::PaneTwoRunning,    &DataEntryPage::PaneThreeRunning,
                                           &DataEntryPage::PaneTwoStartLabel, &DataEntryPage::PaneTwoStopLabel,
                                           PaneTwoStartEvent,                 PaneTwoStopEvent,
                                           data::PaneTwoMarker};
    SaveInterruption(Pane);
}

void DataEntryPage::SavePane3(tk::Element&, const tk::EventArgs&) {
    static constexpr InterruptionPane Pane{&DataEntryPage::PaneThreeRunning,    &DataEntryPage::PaneTwoRunning,
                                           &DataEntryPage::PaneThreeStartLabel, &DataEntryPage::PaneThreeStopLabel,
                                           PaneThreeStartEvent,                 PaneThreeStopEvent,
                                           data::PaneThreeMarker};
    SaveInterruption(Pane);
}

void DataEntryPage::SaveInterruption(const InterruptionPane& pane) {
    if (this->*pane.OtherFlag) return;
    const mapping::DateTime moment = TextFormats::Now();
    const data::TimestampParts now = PartsOf(moment);
    const std::string& time = now.SixDigitTime;
    std::vector<HistoryLine> log;
    // Both ways the newest entry closes; with an empty day (the list removed every entry) there is
    // nothing to close and the new entry becomes the only one.
    if (!(this->*pane.OwnFlag)) {
        this->*pane.OwnFlag = true;
        (this->*pane.StartLabel)->SetText(TextFormats::FormatSixDigitsRounded(time));
        if (!DayEntries.empty()) DayEntries.front().StopTime = time;
        DayEntries.insert(DayEntries.begin(), OpenEntry(now));
        DayEntries.front().SetSlot(1, std::string(pane.Marker));
        DayEntries.front().StartTime = time;
        log.push_back({moment, std::string(pane.StartEvent)});
    } else {
        this->*pane.OwnFlag = false;
        (this->*pane.StopLabel)->SetText(TextFormats::FormatSixDigitsRounded(time));
        if (!DayEntries.empty()) DayEntries.front().StopTime = time;
        // The activity resumes in an entry of its own.
        EntryRecord entry = OpenEntry(now);
        DayEntries.insert(DayEntries.begin(), FillPickSlots(entry));
        DayEntries.front().StartTime = time;
        log.push_back({moment, std::string(pane.StopEvent)});
    }
    log.push_back({moment, CurrentItem.Code});
    SaveDay(std::move(log));
}

void DataEntryPage::SaveDay(std::vector<HistoryLine> pressLog, bool leaving) {
    // The history of a press waits for its entries: a history that cannot be written never keeps
    // the entries from being stored, and the history of a press whose entries could not be stored
    // is written, with the time of its press, once they are.
    HeldLog.insert(HeldLog.end(), std::make_move_iterator(pressLog.begin()),
                   std::make_move_iterator(pressLog.end()));
    tk::Notices::DescribeFailure(std::string(SaveFailedText),
                                 std::string(leaving ? EntriesKeptAfterLeavingText : EntriesKeptText));
    EntriesUnsaved = true;
    StoreDayEntries();
    EntriesUnsaved = false;
    tk::Notices::EndFailure(SaveFailedText);
    if (!HeldLog.empty()) {
        tk::Notices::DescribeFailure(std::string(LogFailedText),
                                     std::string(leaving ? LinesKeptAfterLeavingText : LinesKeptText));
        WriteHistoryLines(HeldLog);
        tk::Notices::EndFailure(LogFailedText);
    }
    // What an earlier page held is stored now.
    const std::string& latest = tk::Notices::Latest();
    if (latest == HeldEntriesShownText || latest == HeldLinesText) tk::Notices::Show({});
}

void DataEntryPage::HoldDaysOfEntries() { HoldDaysOf(DayEntries, HeldDays); }

void DataEntryPage::StoreDayEntries() {
    // Should the reading still fail, the page keeps its entries and the next save tries again.
    if (ReadUnreadDayBehind(DayEntries, UnreadDay)) tk::Notices::EndFailure(ReadFailedText);
    HoldDaysOfEntries();
    LocalStore::SaveEntriesOfDay(DayEntries, HeldDays);
}

void DataEntryPage::OnPageDisappearing(tk::Element&, const tk::DisappearingEventArgs& args) {
    // Covered by the record list, the page comes back to save that list's corrections.
    if (!args.Removed) return;
    // Left for good: one more try, and what still cannot be stored goes to the application for the
    // next data-entry page, so that nothing of a press goes with this page.
    try {
        if (EntriesUnsaved || !HeldLog.empty()) SaveDay({}, true);
    } catch (...) {
        HandOverHeld();
        throw;
    }
}

void DataEntryPage::HandOverHeld() {
    HeldDay& held = HeldDay::OfApplication();
    if (EntriesUnsaved) {
        held.Entries = std::move(DayEntries);
        held.Days = std::move(HeldDays);
        held.UnreadDay = std::move(UnreadDay);
        DayEntries.clear();
        HeldDays.clear();
        UnreadDay.reset();
        EntriesUnsaved = false;
    }
    held.Log.insert(held.Log.end(), std::make_move_iterator(HeldLog.begin()),
                    std::make_move_iterator(HeldLog.end()));
    HeldLog.clear();
}

void DataEntryPage::TakeOverHeld() {
    HeldDay& held = HeldDay::OfApplication();
    HeldLog.insert(HeldLog.end(), std::make_move_iterator(held.Log.begin()),
                   std::make_move_iterator(held.Log.end()));
    held.Log.clear();
    if (held.Entries) {
        // Newer than what is stored of their days: they take the place of the stored day, whose
        // entries they include (or read behind them, as the earlier page would have).
        DayEntries = std::move(*held.Entries);
        HeldDays = std::move(held.Days);
        UnreadDay = std::move(held.UnreadDay);
        held = HeldDay{};
        EntriesUnsaved = true;
        tk::Notices::Show(std::string(HeldEntriesShownText));
    } else if (!HeldLog.empty()) {
        tk::Notices::Show(std::string(HeldLinesText));
    }
}

void DataEntryPage::OnPageAppearing(tk::Element&, const tk::EventArgs&) {
    // Back from the record list the panes stay as they are; only a fresh page reads the day.
    if (OpenListPage) {
        ApplyListEdits();
        OpenListPage.reset();
    } else {
        ReloadDay();
    }
    UpdatePanes();
}

void DataEntryPage::ReloadDay() {
    ItemChosen = false;
    PaneOneRunning = false;
    PaneThreeRunning = false;
    PaneTwoRunning = false;
    DayEntries.clear();
    HeldDays.clear();
    TakeOverHeld();
    if (!EntriesUnsaved) {
        const mapping::DateTime moment = TextFormats::Now();
        UnreadDay = PartsOf(moment).DayKey;
        tk::Notices::DescribeFailure(std::string(ReadFailedText), "They are read again at the next save.");
        DayEntries = LocalStore::LoadEntriesOfDay(*UnreadDay);
        if (DayEntries.empty()) {
            // A page left before midnight with something running would have carried on with it past
            // midnight, its stop going into the entry that ran: so does this one. A day that ended
            // with nothing running stays closed.
            std::vector<EntryRecord> dayBefore =
                LocalStore::LoadEntriesOfDay(PartsOf(moment.AddTicks(-mapping::DateTime::TicksPerDay)).DayKey);
            if (!dayBefore.empty() && IsStillOpen(dayBefore.front())) DayEntries = std::move(dayBefore);
        }
        UnreadDay.reset();
        HoldDaysOfEntries();
    }
    if (DayEntries.empty()) return;

    const EntryRecord& newest = DayEntries.front();
    // Found again as a look-up finds it.
    const auto item = std::find_if(CatalogItems.begin(), CatalogItems.end(), [&](const data::CatalogItem& c) {
        return c.Kind && TransformText(*c.Kind) == ReloadKindText && c.Name == newest.ItemName;
    });
    if (item != CatalogItems.end()) {
        CurrentItem = *item;
    } else {
        // The lists were replaced since the entry was made: the item stays current under the entry's
        // own name and code (the code shown in place of the title it no longer has), so the entries
        // made now name it too and the record list still finds the day's entries.
        CurrentItem = data::CatalogItem{};
        CurrentItem.Name = newest.ItemName;
        CurrentItem.Code = newest.ItemCode;
        CurrentItem.Title = newest.ItemCode;
    }
    CodeEntry->SetText(CurrentItem.Code);
    ShowCurrentItem();
    ItemChosen = true;

    // The panes as they were left. An entry still open at the head of the day is what ran: an
    // interruption (with the activity it interrupts, so that its pane ends it as a press would have),
    // or else an activity that was started. A stopped head leaves every flag down: the start label
    // then tells Stopped (pane 1 alone, stopping again) from Idle.
    const bool open = IsStillOpen(newest);
    if (IsPaneThreeEntry(newest)) {
        PaneThreeRunning = open;
    } else if (IsPaneTwoEntry(newest)) {
        PaneTwoRunning = open;
    }
    PaneOneRunning = open;

    // From newest to oldest, so each label ends up with the oldest entry of its kind, except pane 1's
    // stop (and the answers), which come from the newest activity entry.
    bool restored = false;
    for (const EntryRecord& entry : DayEntries) {
        if (IsPaneTwoEntry(entry) || IsPaneThreeEntry(entry)) {
            const bool paneTwo = IsPaneTwoEntry(entry);
            tk::Label& stopLabel = paneTwo ? *PaneTwoStopLabel : *PaneThreeStopLabel;
            tk::Label& startLabel = paneTwo ? *PaneTwoStartLabel : *PaneThreeStartLabel;
            if (!IsEmptyText(entry.StopTime)) stopLabel.SetText(TextFormats::FormatSixDigitsRounded(entry.StopTime));
            if (!IsEmptyText(entry.StartTime)) startLabel.SetText(TextFormats::FormatSixDigitsRounded(entry.StartTime));
            continue;
        }
        if (!restored) {
            for (std::int32_t k = 1; k <= EntryRecord::SlotCount; ++k) {
                const std::optional<std::string> slot = entry.GetSlot(k);
                PickedItems[static_cast<std::size_t>(k - 1)] = IsEmptyText(slot) ? data::CatalogItem{} : FindByCode(slot);
            }
            if (!IsEmptyText(entry.StopTime)) {
                PaneOneStopLabel->SetText(TextFormats::FormatSixDigitsRounded(entry.StopTime));
            }
        }
        if (!IsEmptyText(entry.StartTime)) {
            PaneOneStartLabel->SetText(TextFormats::FormatSixDigitsRounded(entry.StartTime));
        }
        restored = true;
    }
    // A running activity has not been stopped: the stop that an interruption wrote into the activity's
    // entry is not pane 1's, which the page showed empty when it was left.
    if (PaneOneRunning) PaneOneStopLabel->SetText(std::string(data::EmptyTimeText));
    if (restored) {
        ShowPickedItems();
        ListToolbarItem->SetIsEnabled(true);
    }
}

void DataEntryPage::OpenRecordList(tk::Element&, const tk::EventArgs&) {
    OpenListPage = std::make_shared<RecordListPage>();
    // Oldest first; Number keeps the entry's index in DayEntries, gaps included.
    for (std::size_t position = DayEntries.size(); position-- > 0;) {
        const EntryRecord& entry = DayEntries[position];
        if (entry.ItemName != CurrentItem.Name) continue;
        std::string caption;
        if (IsPaneTwoEntry(entry)) {
            caption = PaneTwoCaption;
        } else if (IsPaneThreeEntry(entry)) {
            caption = PaneThreeCaption;
        } else {
            for (std::int32_t k = 1; k <= EntryRecord::SlotCount; ++k) {
                const std::optional<std::string> slot = entry.GetSlot(k);
                if (IsEmptyText(slot)) continue;
                // An answer no longer in the catalogue adds nothing.
                const auto item = std::find_if(CatalogItems.begin(), CatalogItems.end(),
                                               [&](const data::CatalogItem& c) { return c.Code == slot; });
                if (item == CatalogItems.end() || IsEmptyText(item->Title)) continue;
                caption += item->Title.value_or(std::string());
                caption += CaptionSeparator;
            }
        }
        auto browseItem = std::make_shared<data::BrowseItem>();
        browseItem->Number = static_cast<std::int32_t>(position);
        browseItem->Text1 = std::move(caption);
        browseItem->Text2 = TextFormats::FormatSixDigits(entry.StartTime);
        browseItem->Text3 = TextFormats::FormatSixDigits(entry.StopTime);
        OpenListPage->Items().push_back(std::move(browseItem));
    }
    PushAsync(OpenListPage);
}

void DataEntryPage::ApplyListEdits() {
    // Every item is written back, edited or not.
    for (const auto& item : OpenListPage->Items()) {
        if (item->Number < 0 || static_cast<std::size_t>(item->Number) >= DayEntries.size()) continue;
        EntryRecord& entry = DayEntries[static_cast<std::size_t>(item->Number)];
        if (item->Text1 == RemoveCaptionText) {
            entry.Slot1 = std::string(RemovalMarker);
            continue;
        }
        if (auto start = StoredTimeOf(item->Text2)) entry.StartTime = std::move(start);
        if (auto stop = StoredTimeOf(item->Text3)) entry.StopTime = std::move(stop);
    }
    // The removed entries' days stay held: their stored rows go too.
    HoldDaysOfEntries();
    std::erase_if(DayEntries, [](const EntryRecord& entry) { return entry.Slot1 == RemovalMarker; });
    SaveDay({});
}

}  // namespace quillmere::app
