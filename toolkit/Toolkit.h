#pragma once

namespace quillmere::toolkit {

// Initialises the toolkit; the running program must already have its Qt application object (the
// launch host makes one). Throws std::logic_error when there is none. Calling it again does nothing.
void Initialize();
bool IsInitialized();

}  // namespace quillmere::toolkit
