#pragma once

// The toolkit's side of the notices (Notices.h): the windows that show them and the notices of
// failed handlers. Private to the toolkit.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace quillmere::toolkit::detail {

// Runs whenever a notice changes (a window refreshes its strip). Returns an id for removal.
int AddNoticeListener(std::function<void()> listener);
void RemoveNoticeListener(int id);

// Runs what the application gave Notices::SetAfterEachEvent, if anything.
void RunAfterEachEvent();

// Opens a handler's scope for Notices::DescribeFailure: the scope starts with no description and
// gives the enclosing handler's one back when it ends.
class FailureDescriptionScope {
  public:
    FailureDescriptionScope();
    ~FailureDescriptionScope();
    FailureDescriptionScope(const FailureDescriptionScope&) = delete;
    FailureDescriptionScope& operator=(const FailureDescriptionScope&) = delete;

    // The handler of the action `subject` ended without failing, and no handler inside it failed:
    // the notice of an earlier failure of that action is no longer true.
    void Succeeded(std::string_view subject) const;

  private:
    std::string savedWhat_;
    std::string savedConsequence_;
    bool savedOpen_;
    unsigned long failuresBefore_;
};

// Shows the latest notice for a handler that failed with `failure` (null: an exception of no
// standard type): what failed (the running handler's description, else `subject`, else a general
// phrase), the reason as the application words it, on one line and shortened, and the
// description's consequence.
void ShowFailureNotice(std::string_view subject, const std::exception* failure);

}  // namespace quillmere::toolkit::detail
