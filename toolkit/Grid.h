#pragma once

#include <memory>
#include <vector>

#include "toolkit/Layout.h"

namespace quillmere::toolkit {

enum class GridUnitType { Absolute, Auto, Star };

// The height of a grid row or the width of a grid column.
struct GridLength {
    double Value = 1;
    GridUnitType Unit = GridUnitType::Star;

    static constexpr GridLength Absolute(double pixels) { return {pixels, GridUnitType::Absolute}; }
    static constexpr GridLength Star(double weight = 1) { return {weight, GridUnitType::Star}; }
    static constexpr GridLength Auto() { return {0, GridUnitType::Auto}; }
    friend constexpr bool operator==(const GridLength&, const GridLength&) = default;
};

// Where a child of a grid lies: grid->Add(button, {.Row = 3, .Column = 0, .ColumnSpan = 2}).
struct GridPlacement {
    int Row = 0;
    int Column = 0;
    int RowSpan = 1;
    int ColumnSpan = 1;
    friend constexpr bool operator==(const GridPlacement&, const GridPlacement&) = default;
};

// Children in rows and columns. A child added without a placement lies in row 0, column 0, over
// whatever is there already. Auto lines take what their content asks for and absolute lines their
// length; spare space goes to star lines only, so with no star row the content sits at the top (and
// with no star column, at the left). A grid given no row heights (column widths) lets its rows
// (columns) share the spare space.
class Grid : public Layout {
public:
    Grid();
    explicit Grid(detail::ViewCorePtr core);  // over a loaded widget

    const std::vector<GridLength>& RowHeights() const { return rowHeights_; }
    void SetRowHeights(std::vector<GridLength> heights);
    const std::vector<GridLength>& ColumnWidths() const { return columnWidths_; }
    void SetColumnWidths(std::vector<GridLength> widths);

    void Add(std::shared_ptr<View> child);
    void Add(std::shared_ptr<View> child, GridPlacement placement);
    // The placement of the child at `index`; throws std::out_of_range.
    GridPlacement PlacementAt(int index) const;

private:
    void ChildRemoved(int index) override;

    std::vector<GridPlacement> placements_;
    std::vector<GridLength> rowHeights_;
    std::vector<GridLength> columnWidths_;
};

}  // namespace quillmere::toolkit
