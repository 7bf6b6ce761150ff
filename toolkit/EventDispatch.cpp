#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Event.h"
#include "toolkit/detail/NoticeBoard.h"

namespace quillmere::toolkit::detail {
namespace {

// The program runs on the Qt main thread only, so plain statics suffice.
int depth = 0;
std::vector<std::shared_ptr<const void>> keptAlive;

// One line on standard error, the message being the exception's own text flattened onto one line,
// and a notice on screen, so that a failure is never seen only by someone reading the terminal.
void Report(std::string_view eventName, std::string_view subject, const std::exception* failure) {
    std::string message = failure != nullptr ? failure->what() : "unknown exception";
    for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::cerr.clear();  // a line that could not be written before (a full disk) must not silence this one
    std::cerr << "quillmere: " << eventName << " handler failed: " << message << std::endl;
    try {
        ShowFailureNotice(subject, failure);
    } catch (...) {
        // Nothing may leave the boundary; the line on standard error is written already.
    }
}

// Runs `body`; whatever it throws is reported and goes no further. Whether it ended without throwing.
bool Guarded(std::string_view eventName, std::string_view subject, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        Report(eventName, subject, &error);
    } catch (...) {
        Report(eventName, subject, nullptr);
    }
    return false;
}

}  // namespace

void Dispatch(std::string_view eventName, std::shared_ptr<const void> sender, std::string_view subject,
              const std::function<void()>& body, bool wholeAction) {
    ++depth;
    if (sender) keptAlive.push_back(std::move(sender));
    {
        const FailureDescriptionScope description;  // what the handler says about its own failure
        if (Guarded(eventName, subject, body) && wholeAction) description.Succeeded(subject);
    }
    if (depth == 1) {
        Guarded(eventName, subject, &RunAfterEachEvent);
        // Released while still counted as inside: widgets of elements that go now are deleted
        // later, since the outermost Qt signal may still be running on one of them.
        auto released = std::move(keptAlive);
        keptAlive.clear();
        released.clear();
    }
    --depth;
}

void KeepAliveUntilDispatchEnds(std::shared_ptr<const void> element) {
    if (depth > 0) keptAlive.push_back(std::move(element));
}

bool InsideDispatch() { return depth > 0; }

}  // namespace quillmere::toolkit::detail
