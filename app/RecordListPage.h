#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/EntryEditPage.h"
#include "app/RecordListCellTemplate.h"
#include "data/BrowseItem.h"
#include "mapping/ValueTypes.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Event.h"
#include "toolkit/Label.h"
#include "toolkit/ListView.h"

namespace quillmere::app {

// The day's entries of the current catalogue item, one row each (caption, start and stop time). A
// tapped row opens in the entry edit page; when this page appears again it writes the edited times
// into that row and links the neighbouring rows to them. The data-entry page fills Items before the
// push and reads the same objects back when it reappears; this page stores nothing.
class RecordListPage : public toolkit::ContentPage {
public:
    // Names of the views in the page's name scope (and in a run-time layout description).
    static constexpr std::string_view HeaderName = "Header";
    static constexpr std::string_view ListName = "List";

    // A tap opens a row only when it comes less than this long after the previous list event (or,
    // for the first, after the page was built).
    static constexpr double OpenWindowMilliseconds = 10000.0;

    RecordListPage();

    // The rows in list order. Number is the entry's index among the day's entries (0 = newest); the
    // data-entry page appends from the highest number down, so the earliest entry is listed first.
    // Edits change these objects in place.
    std::vector<std::shared_ptr<data::BrowseItem>>& Items() { return items_; }
    const std::vector<std::shared_ptr<data::BrowseItem>>& Items() const { return items_; }

    // The edit page pushed last, until this page appears again.
    const std::shared_ptr<EntryEditPage>& Editor() const { return editor_; }

private:
    void InitializeComponent();
    void LoadLayoutAtRunTime();
    void ConnectList();

    void OnPageAppearing(toolkit::Element& sender, const toolkit::EventArgs& args);
    void MarkSelectionTime(toolkit::Element& sender, const toolkit::ItemEventArgs& args);
    void OpenEditor(toolkit::Element& sender, const toolkit::ItemEventArgs& args);

    // Writes the edit page's values into the row at its ItemIndex and into the neighbours.
    void ApplyEditor(const EntryEditPage& editor);
    // The first item whose Number equals position, or null.
    data::BrowseItem* ItemAtPosition(std::int64_t position) const;

    std::vector<std::shared_ptr<data::BrowseItem>> items_;
    std::shared_ptr<EntryEditPage> editor_;
    std::shared_ptr<toolkit::Label> Header;
    std::shared_ptr<toolkit::ListView> List;
    mapping::DateTime LastMark;
    // Shared with the list view's item template, which builds rows from it.
    std::shared_ptr<const RecordListCellTemplate> CellTemplate;
};

}  // namespace quillmere::app
