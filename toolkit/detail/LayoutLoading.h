#pragma once

#include <memory>
#include <string_view>

class QWidget;

namespace quillmere::toolkit::detail {

// Loads the run-time layout description that LayoutSources names for the type. Throws
// std::runtime_error naming the type when there is none or it cannot be read or loaded.
std::unique_ptr<QWidget> LoadLayoutDescription(std::string_view typeName);

}  // namespace quillmere::toolkit::detail
