#pragma once

#include <memory>
#include <string>

namespace quillmere::toolkit {

// Everything that raises events (views, toolbar items, pages). Elements are shared: create them with
// std::make_shared, so that an element stays alive while one of its own events is being handled.
class Element : public std::enable_shared_from_this<Element> {
public:
    Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element() = default;

    // How a failure notice names the user's action on this element, e.g. a button's text in quotes;
    // empty when the element has no name the user would know (a general phrase is used then).
    virtual std::string FailureSubject() const { return {}; }
};

}  // namespace quillmere::toolkit
