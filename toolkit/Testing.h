#pragma once

// Helpers for tests that drive pages through the toolkit.

#include <functional>

namespace quillmere::toolkit {

class View;

// Runs pending Qt events, including the deletion of widgets whose views were dropped while an event
// was being handled. Call it before the Qt application object ends (at the end of a test main).
void ProcessEvents();

// Queues a click on the view as the window system delivers one (pressed and released over its
// middle), handled when events are next processed. Safe to call from any thread while the view
// lives: a test can click while the main thread is busy.
void QueueClickAsUser(const View& view);

// Keys a test can press.
enum class UserKey { Enter, Space };

// Queues a press and release of the key on the view as the window system delivers them; safe to call
// from any thread while the view lives.
void QueueKeyAsUser(const View& view, UserKey key);

// Queues a close of every shown top-level window as the window system asks for one (the window's
// close button); safe to call from any thread.
void QueueCloseAsUser();

// Queues `work` to run on the main thread the next time it processes events, also while a BusyRun
// keeps the window painted: a test can look at the window while the main thread is busy. Safe to
// call from any thread.
void QueueOnMainThread(std::function<void()> work);

}  // namespace quillmere::toolkit
