#pragma once

#include <string>
#include <vector>

#include "toolkit/Event.h"
#include "toolkit/ItemValue.h"
#include "toolkit/View.h"

namespace quillmere::toolkit {

// A choice among records: a one-line control in its place (its grid cell) that opens its choices in
// a pop-up list attached below it; a choice, Escape or a click elsewhere closes the list again. Each
// record is shown through the display binding: the text of its property named by the binding path.
// The picker asks for a few characters' room whatever its choices, and the list is as wide as the
// picker: a choice too long for either is shown cut, with an ellipsis, so it never widens the window.
// Filling the picker selects nothing; filling it again clears the selection.
// SelectedIndexChanged runs whenever the selected index changes, whoever changed it; but a hidden
// picker cannot be used: hiding it closes its list, and while it is hidden it neither opens nor
// takes a choice from the user.
class Picker : public View {
public:
    Picker();
    explicit Picker(detail::ViewCorePtr core);  // over a loaded widget (a combo box)

    std::string Title() const;
    void SetTitle(const std::string& title);

    // The choices: picker->SetItemsSource(choices), a vector of records or of shared records.
    void SetItemsSource(std::vector<ItemValue> items);
    template <class T>
    void SetItemsSource(const std::vector<T>& records) {
        SetItemsSource(ItemValue::ListOf(records));
    }
    const std::vector<ItemValue>& ItemsSource() const { return items_; }
    int ItemCount() const { return static_cast<int>(items_.size()); }
    // The property name every item is shown by, e.g. "Title".
    void SetItemDisplayBinding(std::string propertyPath);
    // The text shown for the item at `index`; throws std::out_of_range.
    std::string ItemText(int index) const;

    // What the closed picker shows of the selected item: its text, cut to the picker's width and
    // marked by an ellipsis when it does not fit; empty when nothing is selected.
    std::string ShownText() const;

    // -1 when nothing is selected.
    int SelectedIndex() const { return selectedIndex_; }
    // Selects the item at `index` (-1 for none); throws std::out_of_range for other indexes.
    void SetSelectedIndex(int index);
    // The selected record, or no item.
    ItemValue SelectedItem() const;

    Event<Picker> SelectedIndexChanged{"SelectedIndexChanged"};

    // Opens the list of choices (not while hidden), below the picker where the layout puts it once
    // every pending change of the page is laid out / closes it and gives the focus up.
    void Focus();
    void Unfocus();
    bool IsOpen() const;

    // Test helper: the user picks the item at `index` from the list (which then closes); nothing
    // happens while the picker is hidden.
    void SelectIndexAsUser(int index);

private:
    void Connect();
    void Refill();
    bool IsUsable() const;

    std::vector<ItemValue> items_;
    std::string displayPath_;
    int selectedIndex_ = -1;
    bool filling_ = false;
};

}  // namespace quillmere::toolkit
