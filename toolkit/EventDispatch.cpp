#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Event.h"

namespace quillmere::toolkit::detail {
namespace {

// The program runs on the Qt main thread only, so plain statics suffice.
int depth = 0;
std::vector<std::shared_ptr<const void>> keptAlive;

// One line on standard error; the message is the exception's own text, flattened onto one line.
void Report(std::string_view eventName, std::string message) {
    for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::cerr << "quillmere: " << eventName << " handler failed: " << message << std::endl;
}

}  // namespace

void Dispatch(std::string_view eventName, std::shared_ptr<const void> sender, const std::function<void()>& body) {
    ++depth;
    if (sender) keptAlive.push_back(std::move(sender));
    try {
        body();
    } catch (const std::exception& error) {
        Report(eventName, error.what());
    } catch (...) {
        Report(eventName, "unknown exception");
    }
    if (depth == 1) {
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
