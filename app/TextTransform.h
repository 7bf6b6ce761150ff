#pragma once

#include <string>
#include <string_view>

#include "data/Utf8Text.h"

namespace quillmere::app {

// The one transformation a typed text goes through before it is compared with a fixed text: the
// settings page's code check and the data-entry page's item kind tests (look-up and reload) all use
// it, so they can never disagree about what counts as the same text. It removes white space (all of
// Unicode's) around the text and keeps everything between unchanged: the same trim as the list
// import's line transform, from the one place that defines it.
inline std::string TransformText(std::string_view text) {
    return std::string(data::Utf8Text::TrimWhiteSpace(text));
}

}  // namespace quillmere::app
