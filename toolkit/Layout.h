#pragma once

#include <memory>
#include <vector>

#include "toolkit/View.h"

namespace quillmere::toolkit {

// A view that holds child views (Grid, StackLayout). Children are kept in the order they were added.
class Layout : public View {
public:
    ~Layout() override;

    int ChildCount() const { return static_cast<int>(children_.size()); }
    // The child at `index` (0-based); throws std::out_of_range.
    std::shared_ptr<View> ChildAt(int index) const;
    // Removes the child at `index` from the layout; throws std::out_of_range.
    void RemoveAt(int index);

    // Hands the item on to every child.
    void SetBindingContext(const ItemValue& item) override;

    explicit Layout(detail::ViewCorePtr core);

protected:
    // Takes `child` into the children list and returns it; the derived layout places its widget.
    View& Adopt(std::shared_ptr<View> child);
    // Called after the child at `index` left the children list.
    virtual void ChildRemoved(int index) { (void)index; }

private:
    std::vector<std::shared_ptr<View>> children_;
};

}  // namespace quillmere::toolkit
