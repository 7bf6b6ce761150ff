#pragma once

// Helpers for tests that drive pages through the toolkit.

namespace quillmere::toolkit {

// Runs pending Qt events, including the deletion of widgets whose views were dropped while an event
// was being handled. Call it before the Qt application object ends (at the end of a test main).
void ProcessEvents();

}  // namespace quillmere::toolkit
