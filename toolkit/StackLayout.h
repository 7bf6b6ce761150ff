#pragma once

#include <memory>

#include "toolkit/Layout.h"

namespace quillmere::toolkit {

enum class StackOrientation { Vertical, Horizontal };

// Children one after the other, top to bottom (the default) or left to right.
class StackLayout : public Layout {
public:
    StackLayout();
    explicit StackLayout(detail::ViewCorePtr core);  // over a loaded widget

    StackOrientation Orientation() const;
    void SetOrientation(StackOrientation orientation);
    double Spacing() const;
    void SetSpacing(double spacing);

    void Add(std::shared_ptr<View> child);
};

}  // namespace quillmere::toolkit
