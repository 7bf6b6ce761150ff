#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/Event.h"
#include "toolkit/ItemValue.h"
#include "toolkit/View.h"

namespace quillmere::toolkit {

// One row of a list view: the view tree that shows one item.
struct ViewCell {
    std::shared_ptr<toolkit::View> View;
};

// Builds a new, unbound row on every call; the list view binds it to its item (labels with a text
// binding then show the item's properties).
using DataTemplate = std::function<ViewCell()>;

// Arguments of the two list events: the row's item, or no item (a selection cleared).
struct ItemEventArgs {
    ItemValue Item;
};

// Rows of a fixed height, one per item of the item source, each built by the item template.
// Setting the item source (again) rebuilds every row from the items' current values. A thin line
// separates the rows: it is the last pixel of each row's height, below the row's view.
class ListView : public View {
public:
    ListView();
    explicit ListView(detail::ViewCorePtr core);  // over a loaded widget (a list widget)
    ~ListView() override;

    int RowHeight() const { return rowHeight_; }
    void SetRowHeight(int pixels);
    void SetItemTemplate(DataTemplate itemTemplate);

    // The items: list->SetItemsSource(items), a vector of records or of shared records.
    void SetItemsSource(std::vector<ItemValue> items);
    template <class T>
    void SetItemsSource(const std::vector<T>& records) {
        SetItemsSource(ItemValue::ListOf(records));
    }
    // No item source: no rows.
    void ClearItemsSource();
    bool HasItemsSource() const { return hasSource_; }

    int RowCount() const { return static_cast<int>(items_.size()); }
    // The item and the view of the row at `index`; throw std::out_of_range.
    const ItemValue& ItemAt(int index) const;
    std::shared_ptr<View> RowView(int index) const;

    // The selected row's item, or no item.
    ItemValue SelectedItem() const;
    // Selects nothing (raises ItemSelected with no item when a row was selected).
    void ClearSelectedItem();

    // The selected item changed (to a row's item, or to none).
    Event<ListView, ItemEventArgs> ItemSelected{"ItemSelected"};
    // A row was tapped, selected or not.
    Event<ListView, ItemEventArgs> ItemTapped{"ItemTapped"};

    // Test helpers, as the user would: select the row at `index` (ItemSelected when the selection
    // changes); tap it (select it, then ItemTapped).
    void SelectItemAsUser(int index);
    void TapItem(int index);

private:
    void Connect();
    void Rebuild();
    void SelectionChanged();

    int rowHeight_ = 40;
    DataTemplate itemTemplate_;
    std::vector<ItemValue> items_;
    std::vector<std::shared_ptr<View>> rows_;
    bool hasSource_ = false;
    int selectedRow_ = -1;
    bool rebuilding_ = false;
};

}  // namespace quillmere::toolkit
