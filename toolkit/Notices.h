#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace quillmere::toolkit {

// One-line notices to the user, shown on a strip at the bottom of every window (see Window.h).
//
// Three notices can be up at a time, each one line of plain text:
// - the standing notice: a lasting state of the application (for example that nothing can be
//   stored); it stays on every page until it is replaced or cleared;
// - the page notice: what the application did on its own while the user worked on this page (for
//   example that it kept a damaged file aside); it stands beside the latest notice, which the user's
//   next actions replace, until it is replaced or another page of a navigation stack becomes visible;
// - the latest notice: what just happened (a result, a failure); a new one replaces it, and it goes
//   when another page of a navigation stack becomes visible (a push or a pop).
// A handler that fails at the toolkit's event boundary (Event.h) leaves a latest notice saying what
// failed and why. Such a notice goes again once what failed has worked: by itself when a later
// handler of the same action (the same button, the same page appearing) ends without failing and
// without a description of its own; through EndFailure when the handler had described its failure,
// since only the handler knows when the work it described has been done.
//
// Notices are shared by the whole application and used on its main thread only.
class Notices {
  public:
    Notices() = delete;

    // Shows `text` as the latest notice; the empty text takes it down.
    static void Show(std::string text);
    // The same, kept to one line: where the window is too narrow, the notice is cut with an ellipsis
    // instead of wrapping (a line whose every part is short, like the result of a run).
    static void ShowOnOneLine(std::string text);
    // Whether `text`, shown with ShowOnOneLine, shows whole in a window of the default width, so
    // that a line can be worded to fit instead of being cut. Needs the application object.
    static bool FitsOnOneLine(std::string_view text);
    // Puts up `text` as the standing notice; the empty text takes it down.
    static void ShowStanding(std::string text);
    // Puts up `text` as the page notice; the empty text takes it down.
    static void ShowForPage(std::string text);
    // Takes all three down (a fresh start).
    static void Clear();

    // The notices shown now; empty when there is none.
    static const std::string& Latest();
    static const std::string& Standing();
    static const std::string& ForPage();
    // Whether the latest notice is kept to one line.
    static bool LatestOnOneLine();

    // For the event handler that is running now: should it fail, its notice names `whatFailed`
    // instead of the action the user took, and ends with `consequence` (what became of the user's
    // data, for example). Without this, a failure notice reads: "<action>" failed: <reason>.
    // Called outside a handler, it does nothing.
    static void DescribeFailure(std::string whatFailed, std::string consequence = {});
    // What a handler described as `whatFailed` has worked now: the latest notice goes when it tells
    // of that failure. Any other notice stays.
    static void EndFailure(std::string_view whatFailed);

    // How the reason of a failure notice is worded: the application words the failures of its own
    // layers in the user's words; without a wording (or an empty function) the exception's what().
    using FailureWording = std::function<std::string(const std::exception&)>;
    static void SetFailureWording(FailureWording wording);

    // Runs `tell` at the end of every outermost event handler, after the handler's own notice and
    // any navigation it did: there the application tells of what its layers did meanwhile on their
    // own, on whichever page the user is. An empty function removes it.
    static void SetAfterEachEvent(std::function<void()> tell);
};

}  // namespace quillmere::toolkit
