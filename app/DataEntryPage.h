#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/DataEntryPageHeld.h"
#include "app/RecordListPage.h"
#include "data/AppSettings.h"
#include "data/CatalogItem.h"
#include "data/EntryRecord.h"
#include "data/LookupItem.h"
#include "data/TextFormats.h"
#include "mapping/ValueTypes.h"
#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Entry.h"
#include "toolkit/Event.h"
#include "toolkit/Grid.h"
#include "toolkit/Label.h"
#include "toolkit/Picker.h"
#include "toolkit/StackLayout.h"
#include "toolkit/ToolbarItem.h"

namespace quillmere::app {

// The page of the day's work: look up a catalogue item by its code, answer the question steps for
// it (one picker of catalogue items per step), and time the activity on pane 1 and two kinds of
// interruption on panes 2 and 3. Every pane press that takes effect stores the whole day's list of
// entries and logs history. When first shown the page rebuilds its panes, item and answers from
// today's stored entries, or from the entries that an earlier page could not store (HeldDay); after
// the record list page it writes that list's corrections and removals back instead. What cannot be
// stored is kept and written at the next save; the page tries once more when it is left (popped,
// or gone with its window), and hands what still cannot be stored to the application.
//
// Rows of the page: 0 the code entry and look-up button; 1 the current item, the answers and the
// restart button; 2 to 4 the three panes (pane 1 only while an item is chosen, panes 2 and 3 only
// while the activity runs). The toolbar item opens the day's entries of the current item; it is
// enabled once a question run has ended or the reload has restored answers.
class DataEntryPage : public toolkit::ContentPage {
public:
    // Names of the views in the page's name scope, and in a run-time layout description.
    static constexpr std::string_view ListToolbarItemName = "ListToolbarItem";
    static constexpr std::string_view MainGridName = "MainGrid";
    static constexpr std::string_view CodeRowName = "CodeRow";
    static constexpr std::string_view CodeEntryName = "CodeEntry";
    static constexpr std::string_view ItemRowName = "ItemRow";
    static constexpr std::string_view ItemLabelName = "ItemLabel";
    static constexpr std::string_view PickedLabelName = "PickedLabel";
    static constexpr std::string_view PaneOneName = "PaneOne";
    static constexpr std::string_view PaneOneStartLabelName = "PaneOneStartLabel";
    static constexpr std::string_view PaneOneStopLabelName = "PaneOneStopLabel";
    static constexpr std::string_view PaneTwoName = "PaneTwo";
    static constexpr std::string_view PaneTwoStartLabelName = "PaneTwoStartLabel";
    static constexpr std::string_view PaneTwoStopLabelName = "PaneTwoStopLabel";
    static constexpr std::string_view PaneThreeName = "PaneThree";
    static constexpr std::string_view PaneThreeStartLabelName = "PaneThreeStartLabel";
    static constexpr std::string_view PaneThreeStopLabelName = "PaneThreeStopLabel";
    // The buttons carry names too: a run-time layout description cannot connect them itself, so the
    // page finds them by name to connect their handlers.
    static constexpr std::string_view LookUpButtonName = "LookUpButton";
    static constexpr std::string_view RestartButtonName = "RestartButton";
    static constexpr std::string_view PaneOneButtonName = "PaneOneButton";
    static constexpr std::string_view PaneTwoButtonName = "PaneTwoButton";
    static constexpr std::string_view PaneThreeButtonName = "PaneThreeButton";

    // History events of the pane presses (the item code is logged after each press as well).
    static constexpr std::string_view PaneOneStopEvent = "Activity stop";
    static constexpr std::string_view PaneTwoStartEvent = "Pause start";
    static constexpr std::string_view PaneTwoStopEvent = "Pause end";
    static constexpr std::string_view PaneThreeStartEvent = "Interruption start";
    static constexpr std::string_view PaneThreeStopEvent = "Interruption end";
    // Record list captions: of a pane-2 or pane-3 entry; an activity entry's caption is the titles
    // of its answers, each followed by CaptionSeparator.
    static constexpr std::string_view PaneTwoCaption = "Pause";
    static constexpr std::string_view PaneThreeCaption = "Interruption";
    static constexpr std::string_view CaptionSeparator = "; ";
    // An entry whose answers spell this caption is removed when the page comes back from the list.
    static constexpr std::string_view RemoveCaptionText = "REMOVE; ";
    // Kind of the catalogue items that can be looked up and that the reload finds again (both after
    // TransformText, so white space around it counts for nothing); kind and status of the items
    // offered as answers.
    static constexpr std::string_view LookupKindText = "ITEM";
    static constexpr std::string_view ReloadKindText = "ITEM";
    static constexpr std::string_view ChoiceKindText = "ANSWER";
    static constexpr std::string_view ChoiceStatusText = "ACTIVE";

    // Loads the settings, the catalogue and the question steps; today's entries are read when the
    // page first appears.
    DataEntryPage();

private:
    // Views and state.
    void InitializeComponent();
    void LoadLayoutAtRunTime();
    void UpdatePanes();
    void ShowCurrentItem();

    // Item look-up and question steps.
    void LookUpCode(toolkit::Element& sender, const toolkit::EventArgs& args);
    void RestartQuestions(toolkit::Element& sender, const toolkit::EventArgs& args);
    void AskNextQuestion();
    void ShowPickedItems();
    void OnItemPicked(toolkit::Picker& sender, const toolkit::EventArgs& args);

    // Timing panes, saving and day reload.
    void SavePane1(toolkit::Element& sender, const toolkit::EventArgs& args);
    void SavePane2(toolkit::Element& sender, const toolkit::EventArgs& args);
    void SavePane3(toolkit::Element& sender, const toolkit::EventArgs& args);
    // Pane 2 and pane 3 differ only in these.
    struct InterruptionPane;
    void SaveInterruption(const InterruptionPane& pane);
    data::EntryRecord& FillPickSlots(data::EntryRecord& entry) const;
    // A new entry for CurrentItem stamped with the press's clock reading; slots not filled.
    data::EntryRecord OpenEntry(const data::TimestampParts& now) const;
    // Stores the day's entries, then writes the held history lines followed by `pressLog` (each
    // stamped with its press's clock reading); should either fail, what was not written stays held
    // for the next save. `leaving`: the page is left, and what fails goes to the application.
    void SaveDay(std::vector<HistoryLine> pressLog, bool leaving = false);
    // Stores DayEntries, replacing every day the page has held since its last load.
    void StoreDayEntries();
    void HoldDaysOfEntries();
    void OnPageAppearing(toolkit::Element& sender, const toolkit::EventArgs& args);
    void OnPageDisappearing(toolkit::Element& sender, const toolkit::DisappearingEventArgs& args);
    // Hands what the page holds unstored to the application / takes over what it holds.
    void HandOverHeld();
    void TakeOverHeld();
    void ReloadDay();
    void OpenRecordList(toolkit::Element& sender, const toolkit::EventArgs& args);
    void ApplyListEdits();

    // The first catalogue item with that code. When the lists no longer hold it, an item of that code
    // alone (no title), so that an answer restored from an entry keeps its code in the next entries.
    data::CatalogItem FindByCode(const std::optional<std::string>& code) const;

    data::AppSettings Settings;
    std::vector<data::CatalogItem> CatalogItems;
    std::vector<data::LookupItem> LookupItems;
    // Index 0 is always the newest entry.
    std::vector<data::EntryRecord> DayEntries;
    // The days DayEntries stands for in storage since the last load: those of every entry loaded or
    // made since, also of entries removed again. A save replaces exactly these, so a removed entry
    // leaves storage whichever day it belonged to (a page open past midnight holds two days), and
    // the stored entries of any other day stay untouched.
    std::set<std::string> HeldDays;
    // Set while the last reload of this day has not succeeded: the day's stored entries are then not
    // on the page, and a save must not replace them by the page's entries alone.
    std::optional<std::string> UnreadDay;
    // DayEntries changed since they were last stored.
    bool EntriesUnsaved = false;
    // History lines of presses not yet written, oldest first.
    std::deque<HistoryLine> HeldLog;
    // The answer of question step n at index n - 1; unanswered steps hold placeholder items.
    std::array<data::CatalogItem, data::EntryRecord::SlotCount> PickedItems;
    data::CatalogItem CurrentItem;
    // The record list page last pushed, until this page appears again.
    std::shared_ptr<RecordListPage> OpenListPage;

    std::shared_ptr<toolkit::ToolbarItem> ListToolbarItem;
    std::shared_ptr<toolkit::Grid> MainGrid;
    std::shared_ptr<toolkit::StackLayout> CodeRow;
    std::shared_ptr<toolkit::Entry> CodeEntry;
    std::shared_ptr<toolkit::StackLayout> ItemRow;
    std::shared_ptr<toolkit::Label> ItemLabel;
    std::shared_ptr<toolkit::Label> PickedLabel;
    std::shared_ptr<toolkit::StackLayout> PaneOne;
    std::shared_ptr<toolkit::Label> PaneOneStartLabel;
    std::shared_ptr<toolkit::Label> PaneOneStopLabel;
    std::shared_ptr<toolkit::StackLayout> PaneTwo;
    std::shared_ptr<toolkit::Label> PaneTwoStartLabel;
    std::shared_ptr<toolkit::Label> PaneTwoStopLabel;
    std::shared_ptr<toolkit::StackLayout> PaneThree;
    std::shared_ptr<toolkit::Label> PaneThreeStartLabel;
    std::shared_ptr<toolkit::Label> PaneThreeStopLabel;

    // Pane 1's activity runs; panes 2 and 3 are shown while it does.
    bool PaneOneRunning = false;
    // At most one of the two interruptions runs at a time.
    bool PaneTwoRunning = false;
    bool PaneThreeRunning = false;
    // An item is current: pane 1 is shown and every look-up restarts the questions.
    bool ItemChosen = false;
    // 1-based step being asked; 0 before the first.
    std::int32_t QuestionStep = 0;
};

}  // namespace quillmere::app
