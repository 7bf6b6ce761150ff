#pragma once

#include <string>

namespace quillmere::data {

// The identifier of this installation, which the upload carries in place of a per-vendor device
// identifier.
class TimeMark {
public:
    // A random GUID made on first use and kept in the documents folder, in its standard 36-character
    // text form; the same text on every later call and start. When the documents folder cannot hold
    // it, one is made for the life of the process.
    static std::string PlatformText();
};

}  // namespace quillmere::data
