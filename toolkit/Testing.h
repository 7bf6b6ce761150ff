#pragma once

// Helpers for tests that drive pages through the toolkit.

namespace quillmere::toolkit {

class View;

// Runs pending Qt events, including the deletion of widgets whose views were dropped while an event
// was being handled. Call it before the Qt application object ends (at the end of a test main).
void ProcessEvents();

// Queues a click on the view as the window system delivers one (pressed and released over its
// middle), handled when events are next processed. Safe to call from any thread while the view
// lives: a test can click while the main thread is busy.
void QueueClickAsUser(const View& view);

}  // namespace quillmere::toolkit
