#include "toolkit/Grid.h"

#include <QGridLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

detail::ViewCorePtr MakeGridCore() {
    auto widget = std::make_unique<QWidget>();
    auto* const layout = new QGridLayout(widget.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return detail::MakeCore(std::move(widget));
}

QGridLayout* GridLayoutOf(const detail::ViewCore& core) {
    QWidget* const widget = core.Outer();
    return widget ? qobject_cast<QGridLayout*>(widget->layout()) : nullptr;
}

enum class Axis { Rows, Columns };

// How many rows or columns the layout's items reach into (spacers and nested layouts count too).
int ExtentOf(const QGridLayout& layout, Axis axis) {
    int extent = 0;
    for (int i = 0; i < layout.count(); ++i) {
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        layout.getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        extent = std::max(extent, axis == Axis::Rows ? row + rowSpan : column + columnSpan);
    }
    return extent;
}

// Absolute lengths are minimum sizes without stretch; star lengths share the spare space by weight.
// Spare space belongs to star lengths only: without one, an empty line after the last one takes it,
// so auto and absolute lines keep their own size and the content sits at the start (top or left).
// Without lengths nothing is touched: Qt shares the space, or a loaded description's stretches hold.
void ApplyLengths(QGridLayout& layout, const std::vector<GridLength>& lengths, Axis axis) {
    if (lengths.empty()) return;
    const auto setMinimum = [&](int index, int value) {
        if (axis == Axis::Rows) {
            layout.setRowMinimumHeight(index, value);
        } else {
            layout.setColumnMinimumWidth(index, value);
        }
    };
    const auto setStretch = [&](int index, int value) {
        if (axis == Axis::Rows) {
            layout.setRowStretch(index, value);
        } else {
            layout.setColumnStretch(index, value);
        }
    };
    bool hasStar = false;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const int index = static_cast<int>(i);
        const GridLength& length = lengths[i];
        switch (length.Unit) {
            case GridUnitType::Absolute:
                setMinimum(index, static_cast<int>(length.Value));
                setStretch(index, 0);
                break;
            case GridUnitType::Star:
                hasStar = true;
                setMinimum(index, 0);
                setStretch(index, static_cast<int>(std::lround(length.Value * 100)));
                break;
            case GridUnitType::Auto:
                setMinimum(index, 0);
                setStretch(index, 0);
                break;
        }
    }
    // Lines past the given lengths have no stretch of their own; an earlier filler line may be among them.
    const int defined = static_cast<int>(lengths.size());
    const int count = axis == Axis::Rows ? layout.rowCount() : layout.columnCount();
    for (int index = defined; index < count; ++index) setStretch(index, 0);
    if (!hasStar) setStretch(std::max(defined, ExtentOf(layout, axis)), 1);
}

}  // namespace

Grid::Grid() : Layout(MakeGridCore()) {}

Grid::Grid(detail::ViewCorePtr core) : Layout(std::move(core)) {
    QGridLayout* const layout = GridLayoutOf(Core());
    for (int i = 0; i < ChildCount(); ++i) {
        GridPlacement placement;
        const int index = layout ? layout->indexOf(ChildAt(i)->Core().Outer()) : -1;
        if (index >= 0) {
            layout->getItemPosition(index, &placement.Row, &placement.Column, &placement.RowSpan,
                                    &placement.ColumnSpan);
        }
        placements_.push_back(placement);
    }
}

void Grid::SetRowHeights(std::vector<GridLength> heights) {
    rowHeights_ = std::move(heights);
    if (QGridLayout* const layout = GridLayoutOf(Core())) ApplyLengths(*layout, rowHeights_, Axis::Rows);
}

void Grid::SetColumnWidths(std::vector<GridLength> widths) {
    columnWidths_ = std::move(widths);
    if (QGridLayout* const layout = GridLayoutOf(Core())) ApplyLengths(*layout, columnWidths_, Axis::Columns);
}

void Grid::Add(std::shared_ptr<View> child) { Add(std::move(child), GridPlacement{}); }

void Grid::Add(std::shared_ptr<View> child, GridPlacement placement) {
    if (placement.Row < 0 || placement.Column < 0 || placement.RowSpan < 1 || placement.ColumnSpan < 1) {
        throw std::invalid_argument("a grid placement needs a row and column >= 0 and spans >= 1");
    }
    View& view = Adopt(std::move(child));
    placements_.push_back(placement);
    if (QGridLayout* const layout = GridLayoutOf(Core()); layout && view.Core().Outer()) {
        layout->addWidget(view.Core().Outer(), placement.Row, placement.Column, placement.RowSpan,
                          placement.ColumnSpan);
        view.Core().ApplyPlacement();
        // A child past the last line moves the filler line after it.
        ApplyLengths(*layout, rowHeights_, Axis::Rows);
        ApplyLengths(*layout, columnWidths_, Axis::Columns);
    }
}

GridPlacement Grid::PlacementAt(int index) const {
    (void)ChildAt(index);  // range check
    return placements_[static_cast<std::size_t>(index)];
}

void Grid::ChildRemoved(int index) { placements_.erase(placements_.begin() + index); }

}  // namespace quillmere::toolkit
