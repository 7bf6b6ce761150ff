#pragma once

namespace quillmere::toolkit {

// Initialises the toolkit; the running program must already have its Qt application object (the
// launch host makes one). Throws std::logic_error when there is none. Calling it again does nothing.
// From then on Qt's known harmless platform notices (a missing runtime folder, a platform without
// size hints) are not printed; every other Qt message is, as before.
void Initialize();
bool IsInitialized();

}  // namespace quillmere::toolkit
