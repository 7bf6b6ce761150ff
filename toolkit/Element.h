#pragma once

#include <memory>

namespace quillmere::toolkit {

// Everything that raises events (views, toolbar items, pages). Elements are shared: create them with
// std::make_shared, so that an element stays alive while one of its own events is being handled.
class Element : public std::enable_shared_from_this<Element> {
public:
    Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element() = default;
};

}  // namespace quillmere::toolkit
