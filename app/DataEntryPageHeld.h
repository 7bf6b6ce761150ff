#pragma once

#include <deque>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "data/EntryRecord.h"
#include "mapping/ValueTypes.h"

namespace quillmere::app {

// A history line of a pane press, with the time of its press.
struct HistoryLine {
    mapping::DateTime Time;
    std::optional<std::string> Text;
};

// What a data-entry page could not store by the time it was left. The application keeps it, not the
// page, so that nothing of a press goes with the page: the next data-entry page takes it over (shows
// the held entries in place of the stored day, since they are newer) and its next save writes it.
// One data-entry page is open at a time, so at most one page hands over and one takes over.
struct HeldDay {
    // The day's entries of the page, newest first, when they could not be stored.
    std::optional<std::vector<data::EntryRecord>> Entries;
    // The days that the held entries stand for in storage (a save replaces exactly these).
    std::set<std::string> Days;
    // A day whose stored entries the page never read; they go behind the held entries when stored.
    std::optional<std::string> UnreadDay;
    // History lines not yet written, oldest first.
    std::deque<HistoryLine> Log;

    bool IsEmpty() const { return !Entries && Log.empty(); }

    // The application's hold (main thread only).
    static HeldDay& OfApplication();
};

// Reads the stored entries of `unreadDay`, when there is one, behind `entries`, which are newer than
// any stored one, and forgets the day; whether it read them. Should the reading fail, nothing changes.
bool ReadUnreadDayBehind(std::vector<data::EntryRecord>& entries, std::optional<std::string>& unreadDay);

// Adds the days of `entries` to `days`, the days a save of them replaces.
void HoldDaysOf(const std::vector<data::EntryRecord>& entries, std::set<std::string>& days);

// Stores what `held` holds as a data-entry page's save does: the entries (with the unread day read
// behind them) replace their days, then the history lines are written one by one with the times of
// their presses. What is stored leaves `held`; the first failure is passed on, and what it kept from
// being stored stays held, so that nothing is ever written twice.
void StoreHeldDay(HeldDay& held);

// Writes the history lines one by one, oldest first, each removed once written, so that a line is
// never written twice, however far an earlier attempt got. A failure is passed on.
void WriteHistoryLines(std::deque<HistoryLine>& lines);

// Says on `out` what the application still holds as it ends, and so loses: the days of the entries
// and the item of the newest, and the number of history lines; nothing when it holds nothing.
void TellWhatIsLost(const HeldDay& held, std::ostream& out);

// As the program ends: tries once more to store what `held` holds, when a database is open, then says
// on `out` what still could not be stored. Throws nothing.
void StoreOrTellWhatIsLost(HeldDay& held, std::ostream& out) noexcept;

}  // namespace quillmere::app
