#include "app/DataEntryPageHeld.h"

#include <algorithm>
#include <iterator>

#include "data/LocalStore.h"

namespace quillmere::app {

using data::LocalStore;

HeldDay& HeldDay::OfApplication() {
    // The program runs its pages on the main thread only.
    static HeldDay held;
    return held;
}

bool ReadUnreadDayBehind(std::vector<data::EntryRecord>& entries, std::optional<std::string>& unreadDay) {
    if (!unreadDay) return false;
    std::vector<data::EntryRecord> stored = LocalStore::LoadEntriesOfDay(*unreadDay);
    entries.insert(entries.end(), std::make_move_iterator(stored.begin()),
                   std::make_move_iterator(stored.end()));
    unreadDay.reset();
    return true;
}

void HoldDaysOf(const std::vector<data::EntryRecord>& entries, std::set<std::string>& days) {
    for (const data::EntryRecord& entry : entries) {
        if (entry.DayKey) days.insert(*entry.DayKey);
    }
}

void StoreHeldDay(HeldDay& held) {
    if (held.Entries) {
        std::vector<data::EntryRecord>& entries = *held.Entries;
        ReadUnreadDayBehind(entries, held.UnreadDay);
        HoldDaysOf(entries, held.Days);
        LocalStore::SaveEntriesOfDay(entries, held.Days);
        held.Entries.reset();
        held.Days.clear();
    }
    // Only once the entries are stored, as the history of a press follows its entries.
    WriteHistoryLines(held.Log);
}

void WriteHistoryLines(std::deque<HistoryLine>& lines) {
    while (!lines.empty()) {
        LocalStore::AddHistoryRow(lines.front().Time, lines.front().Text);
        lines.pop_front();
    }
}

namespace {

// A day key as a reader takes it: 20240229 as 2024-02-29.
std::string ShownDay(const std::string& day) {
    const bool digits =
        day.size() == 8 && std::all_of(day.begin(), day.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2) : day;
}

// "the entries of 2024-02-29 and 2024-03-01", the newest named by its item.
std::string HeldEntriesText(const std::vector<data::EntryRecord>& entries, std::set<std::string> days) {
    HoldDaysOf(entries, days);
    std::string text = days.empty() ? "the day's entries" : "the entries of ";
    std::size_t index = 0;
    for (const std::string& day : days) {
        if (index > 0) text += index + 1 == days.size() ? " and " : ", ";
        text += ShownDay(day);
        ++index;
    }
    return text;
}

std::string NewestItemText(const std::vector<data::EntryRecord>& entries) {
    if (entries.empty()) return {};
    const data::EntryRecord& newest = entries.front();
    std::string item = newest.ItemName.value_or(std::string());
    if (newest.ItemCode && !newest.ItemCode->empty())
        item += (item.empty() ? "" : " ") + ("(" + *newest.ItemCode + ")");
    return item.empty() ? std::string() : ", the newest of them for item " + item;
}

}  // namespace

void TellWhatIsLost(const HeldDay& held, std::ostream& out) {
    if (held.Entries) {
        out << "quillmere: the program ended before " << HeldEntriesText(*held.Entries, held.Days)
            << " could be stored" << NewestItemText(*held.Entries)
            << "; the changes made to them since they were last stored are lost\n";
    }
    if (!held.Log.empty()) {
        out << "quillmere: the program ended before " << held.Log.size()
            << (held.Log.size() == 1 ? " history line could" : " history lines could") << " be written; "
            << (held.Log.size() == 1 ? "it is" : "they are") << " lost\n";
    }
    out.flush();
}

void StoreOrTellWhatIsLost(HeldDay& held, std::ostream& out) noexcept {
    try {
        // The disk may have room again by now, with no data-entry page opened since. Without an open
        // database every store does nothing, and the hold would go untold.
        if (!held.IsEmpty() && LocalStore::Database() != nullptr) StoreHeldDay(held);
    } catch (...) {
        // What could not be stored stays held and is told below.
    }
    try {
        TellWhatIsLost(held, out);
    } catch (...) {
        // Nowhere left to tell it.
    }
}

}  // namespace quillmere::app
