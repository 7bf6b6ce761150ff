#include "toolkit/Grid.h"

#include <QGridLayout>
#include <QWidget>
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

// Absolute lengths are minimum sizes without stretch; star lengths share the spare space by weight.
template <class SetMinimum, class SetStretch>
void ApplyLengths(const std::vector<GridLength>& lengths, SetMinimum setMinimum, SetStretch setStretch) {
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const int index = static_cast<int>(i);
        const GridLength& length = lengths[i];
        switch (length.Unit) {
            case GridUnitType::Absolute:
                setMinimum(index, static_cast<int>(length.Value));
                setStretch(index, 0);
                break;
            case GridUnitType::Star:
                setMinimum(index, 0);
                setStretch(index, static_cast<int>(std::lround(length.Value * 100)));
                break;
            case GridUnitType::Auto:
                setMinimum(index, 0);
                setStretch(index, 0);
                break;
        }
    }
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
    if (QGridLayout* const layout = GridLayoutOf(Core())) {
        ApplyLengths(
            rowHeights_, [layout](int i, int v) { layout->setRowMinimumHeight(i, v); },
            [layout](int i, int v) { layout->setRowStretch(i, v); });
    }
}

void Grid::SetColumnWidths(std::vector<GridLength> widths) {
    columnWidths_ = std::move(widths);
    if (QGridLayout* const layout = GridLayoutOf(Core())) {
        ApplyLengths(
            columnWidths_, [layout](int i, int v) { layout->setColumnMinimumWidth(i, v); },
            [layout](int i, int v) { layout->setColumnStretch(i, v); });
    }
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
    }
}

GridPlacement Grid::PlacementAt(int index) const {
    (void)ChildAt(index);  // range check
    return placements_[static_cast<std::size_t>(index)];
}

void Grid::ChildRemoved(int index) { placements_.erase(placements_.begin() + index); }

}  // namespace quillmere::toolkit
