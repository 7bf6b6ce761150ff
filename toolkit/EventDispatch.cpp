#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Event.h"
#include "toolkit/Notices.h"
#include "toolkit/detail/NoticeBoard.h"

namespace quillmere::toolkit::detail {
namespace {

// The program runs on the Qt main thread only, so plain statics suffice.
int depth = 0;
std::vector<std::shared_ptr<const void>> keptAlive;

// A notice on screen, so that a failure is never seen only by someone reading the terminal, and the
// same words on one line on standard error: what failed in the user's words (the handler's own
// description, else the action) and why, as the application words it, never an internal name.
void Report(std::string_view subject, const std::exception* failure) {
    std::string said;
    try {
        ShowFailureNotice(subject, failure);
        said = Notices::Latest();
    } catch (...) {
        // Nothing may leave the boundary; the line below still says what failed.
    }
    if (said.empty())
        said = std::string(subject.empty() ? std::string_view("An action") : subject) + " failed.";
    std::cerr.clear();  // a line that could not be written before (a full disk) must not silence this one
    std::cerr << "quillmere: " << said << std::endl;
}

// Runs `body`; whatever it throws is reported and goes no further. Whether it ended without throwing.
bool Guarded(std::string_view subject, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        Report(subject, &error);
    } catch (...) {
        Report(subject, nullptr);
    }
    return false;
}

}  // namespace

void Dispatch(std::string_view /*eventName*/, std::shared_ptr<const void> sender, std::string_view subject,
              const std::function<void()>& body, bool wholeAction) {
    ++depth;
    if (sender) keptAlive.push_back(std::move(sender));
    {
        const FailureDescriptionScope description;  // what the handler says about its own failure
        if (Guarded(subject, body) && wholeAction) description.Succeeded(subject);
    }
    if (depth == 1) {
        Guarded(subject, &RunAfterEachEvent);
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
