#pragma once

// Toolkit events. Every handler runs through the toolkit's dispatch: an exception that a handler
// throws is swallowed, so that no exception ever reaches Qt and the application keeps running. The
// user is told: the failure becomes the latest notice on screen (Notices.h), naming the action that
// failed (the sender's FailureSubject, or what the handler gave Notices::DescribeFailure) and the
// reason as the application words it; standard error gets the same words on one line. That notice
// goes once the same action is raised again and all its handlers end without failing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/Element.h"

namespace quillmere::toolkit {

// Arguments of events that carry nothing.
struct EventArgs {};

// Arguments of Entry::TextChanged: the text before and after the change; either may be missing.
struct TextChangedEventArgs {
    std::optional<std::string> OldTextValue;
    std::optional<std::string> NewTextValue;
};

namespace detail {
// Runs `body` at the toolkit's event boundary (see the top of this file). `sender` is kept alive
// until the outermost dispatch has finished, so a handler may drop the last reference to it.
// `subject` names the user's action in a failure notice (empty: a general phrase). `wholeAction`:
// `body` is all that the action does, so that its success ends the notice of an earlier failure of
// the action (false for one handler among others of the same event).
void Dispatch(std::string_view eventName, std::shared_ptr<const void> sender, std::string_view subject,
              const std::function<void()>& body, bool wholeAction = true);
// Keeps `element` alive until the outermost running dispatch has finished (released at once when no
// dispatch runs).
void KeepAliveUntilDispatchEnds(std::shared_ptr<const void> element);
// Whether a dispatch is running (then widgets must be deleted later, not inside Qt's signal emission).
bool InsideDispatch();
}  // namespace detail

template <class Sender, class Args = EventArgs>
class Event {
public:
    using Handler = std::function<void(Sender& sender, const Args& args)>;

    explicit Event(std::string name) : name_(std::move(name)) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Handlers run in the order they were connected; there is no disconnect.
    void Connect(Handler handler) { handlers_.push_back(std::move(handler)); }

    // Connects a member function of `owner`, e.g. Clicked.Connect(this, &MenuPage::OpenSettings).
    // The method may take a base of Sender (Element&) so one handler can serve several senders.
    template <class Owner, class S, class A>
    void Connect(Owner* owner, void (Owner::*method)(S&, const A&)) {
        handlers_.push_back([owner, method](Sender& sender, const Args& args) { (owner->*method)(sender, args); });
    }

    std::size_t HandlerCount() const { return handlers_.size(); }
    const std::string& Name() const { return name_; }

    // Runs every handler, each through the dispatch. Toolkit views raise their own events; tests use
    // the views' user-action helpers (Button::SendClicked ...) instead.
    void Raise(Sender& sender, const Args& args) const {
        const auto handlers = handlers_;  // a handler may connect more handlers
        // The outer dispatch alone keeps the sender alive, so that a sender dropped by a handler goes
        // while the dispatch still runs (its widget is then deleted later); each handler is guarded
        // on its own, so one failing handler does not stop the others.
        const std::string subject = sender.FailureSubject();
        detail::Dispatch(name_, sender.weak_from_this().lock(), subject, [&] {
            for (const auto& handler : handlers) {
                detail::Dispatch(name_, nullptr, subject, [&] { handler(sender, args); }, false);
            }
        });
    }

private:
    std::string name_;
    std::vector<Handler> handlers_;
};

}  // namespace quillmere::toolkit
