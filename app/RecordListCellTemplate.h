#pragma once

#include <vector>

#include "toolkit/Element.h"
#include "toolkit/ListView.h"

namespace quillmere::app {

// Builds the rows of the record list: a caption over the start and stop time of one BrowseItem
// (Text1, Text2, Text3), bound to the row's item. A caption too long for its row shows on one line
// ending with an ellipsis.
class RecordListCellTemplate {
public:
    // parentValues: the list view, the page's stack and the page, in this order; root: the page.
    // They only name the context the rows are built for and are never dereferenced here.
    RecordListCellTemplate(std::vector<const toolkit::Element*> parentValues, const toolkit::Element* root);

    // A new, unbound row on every call.
    toolkit::ViewCell LoadDataTemplate() const;

    const std::vector<const toolkit::Element*>& ParentValues() const { return parentValues_; }
    const toolkit::Element* Root() const { return root_; }

private:
    std::vector<const toolkit::Element*> parentValues_;
    const toolkit::Element* root_;
};

}  // namespace quillmere::app
