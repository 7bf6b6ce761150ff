/*
 * Shows one row per item in a Qt list widget and reports selection and taps as events. Setting or
 * clearing the source ends in Rebuild, which makes the row views afresh, binds each to its item
 * and hangs its widget on a list item. The items and the row views run in parallel, so one index
 * serves both. Selection signals from Qt pass through SelectionChanged, which compares them with
 * the stored row and raises an event only for a real change.
 */
#include "toolkit/ListView.h"

#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <stdexcept>
#include <string>

#include "toolkit/Label.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

// The separator line under every row: a light grey, as lists usually have.
constexpr int SeparatorHeight = 1;
const QColor SeparatorColour(0xC8, 0xC7, 0xCC);

// Keeps the last pixel of each row free of the row's view and draws the separator there.
class SeparatedRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QRect& row = option.rect;
        // In Qt, bottom() is the last pixel inside the rectangle. For a row at top 0 with height
        // 40 it is 39, so the line fills y = 39.
        painter->fillRect(QRect(row.left(), row.bottom() + 1 - SeparatorHeight, row.width(), SeparatorHeight),
                          SeparatorColour);
    }

    // A row's view is the index widget of its item; the view places it through its delegate.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        // A row 40 pixels high leaves 39 for its view, so the view's widget never covers the
        // separator.
        editor->setGeometry(option.rect.adjusted(0, 0, 0, -SeparatorHeight));
    }
};

detail::ViewCorePtr MakeListCore() {
    auto list = std::make_unique<QListWidget>();
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list may measure one row and use that for the rest, which holds because every row gets
    // the same size hint.
    list->setUniformItemSizes(true);
    return detail::MakeCore(std::move(list));
}

void CheckRow(int index, int count) {
    if (index < 0 || index >= count) throw std::out_of_range("list row " + std::to_string(index));
}

}  // namespace

ListView::ListView() : View(MakeListCore()) { Connect(); }

ListView::ListView(detail::ViewCorePtr core) : View(std::move(core)) {
    if (auto* list = Core().ControlAs<QListWidget>()) list->clear();  // rows come from the item source only
    Connect();
}

ListView::~ListView() { rows_.clear(); }  // the rows' widgets go with their views, before the list

// Without a list widget nothing is connected; items and row views are still kept, but none are
// shown.
void ListView::Connect() {
    auto* const list = Core().ControlAs<QListWidget>();
    if (!list) return;
    list->setItemDelegate(new SeparatedRows(list));  // the list's child: it goes with the list
    // The context object bounds the connection: once it is destroyed, Qt no longer calls the
    // lambda with this.
    QObject::connect(list, &QListWidget::itemSelectionChanged, Core().Context(), [this] { SelectionChanged(); });
    QObject::connect(list, &QListWidget::itemClicked, Core().Context(), [this](QListWidgetItem* item) {
        const int row = Core().ControlAs<QListWidget>()->row(item);
        if (row >= 0 && row < RowCount()) ItemTapped.Raise(*this, ItemEventArgs{ItemAt(row)});
    });
}

void ListView::SetRowHeight(int pixels) {
    rowHeight_ = pixels;
    // Changes the rows already there; later ones take rowHeight_ when Rebuild adds them. The
    // hint's width of 0 means that a row asks for no width.
    if (auto* const list = Core().ControlAs<QListWidget>()) {
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSizeHint(QSize(0, rowHeight_));
    }
}

void ListView::SetItemTemplate(DataTemplate itemTemplate) { itemTemplate_ = std::move(itemTemplate); }

void ListView::SetItemsSource(std::vector<ItemValue> items) {
    items_ = std::move(items);
    hasSource_ = true;
    Rebuild();
}

void ListView::ClearItemsSource() {
    items_.clear();
    hasSource_ = false;
    Rebuild();
}

const ItemValue& ListView::ItemAt(int index) const {
    CheckRow(index, RowCount());
    return items_[static_cast<std::size_t>(index)];
}

std::shared_ptr<View> ListView::RowView(int index) const {
    CheckRow(index, RowCount());
    return rows_[static_cast<std::size_t>(index)];
}

ItemValue ListView::SelectedItem() const {
    // With no row selected the result is an empty ItemValue, the same value that handlers get when
    // a selection is cleared.
    if (selectedRow_ < 0 || selectedRow_ >= RowCount()) return {};
    return items_[static_cast<std::size_t>(selectedRow_)];
}

void ListView::ClearSelectedItem() {
    if (auto* const list = Core().ControlAs<QListWidget>()) {
        list->clearSelection();
        // Clearing the selection leaves Qt's current row where it was, so that is reset
        // separately.
        list->setCurrentRow(-1);
    }
    // If Qt's signal has already brought selectedRow_ to -1, this call finds no difference and
    // raises nothing, so handlers hear of the change once.
    SelectionChanged();
}

void ListView::SelectItemAsUser(int index) {
    CheckRow(index, RowCount());
    // In single selection mode, making a row current also selects it, and the list's signal then
    // leads to SelectionChanged as a user's click does.
    if (auto* const list = Core().ControlAs<QListWidget>()) list->setCurrentRow(index);
}

void ListView::TapItem(int index) {
    const auto keepAlive = weak_from_this().lock();  // a selection handler may drop this list
    SelectItemAsUser(index);
    ItemTapped.Raise(*this, ItemEventArgs{ItemAt(index)});
}

void ListView::SelectionChanged() {
    if (rebuilding_) return;
    const auto* const list = Core().ControlAs<QListWidget>();
    if (!list) return;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // Single selection allows at most one entry, so the first one is the whole selection; -1
    // stands for none.
    const int row = selected.isEmpty() ? -1 : list->row(selected.front());
    if (row == selectedRow_) return;
    // Stored before the event, because SelectedItem reads it and handlers may ask for it too.
    selectedRow_ = row;
    ItemSelected.Raise(*this, ItemEventArgs{SelectedItem()});
}

void ListView::Rebuild() {
    auto* const list = Core().ControlAs<QListWidget>();
    // Read before the reset below; it decides whether handlers must hear that the selection is
    // gone.
    const bool hadSelection = selectedRow_ != -1;
    // While this is set, SelectionChanged ignores the list's signals, so no handler runs while
    // rows and items do not match yet.
    rebuilding_ = true;
    rows_.clear();
    if (list) list->clear();
    selectedRow_ = -1;
    for (const ItemValue& item : items_) {
        ViewCell cell = itemTemplate_ ? itemTemplate_() : ViewCell{};
        // With no template, or one that returns no view, the row gets an empty label, so the
        // binding below always has a view.
        if (!cell.View) cell.View = std::make_shared<Label>();
        cell.View->SetBindingContext(item);
        if (list && cell.View->Core().Outer()) {
            list->addItem(QString());
            QListWidgetItem* const row = list->item(list->count() - 1);
            row->setSizeHint(QSize(0, rowHeight_));
            list->setItemWidget(row, cell.View->Core().Outer());
            cell.View->Core().ApplyPlacement();
        }
        // Stored even when there is no widget to show, since RowView checks its index against the
        // number of items, not of rows.
        rows_.push_back(std::move(cell.View));
    }
    rebuilding_ = false;
    // A rebuild always drops the selection, even if the same item is in the new source. The event
    // comes last, so handlers see the finished rows.
    if (hadSelection) ItemSelected.Raise(*this, ItemEventArgs{});
}

}  // namespace quillmere::toolkit
