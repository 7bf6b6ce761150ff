#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "toolkit/Page.h"
#include "toolkit/View.h"

namespace quillmere::toolkit {

// A page showing one view tree, with a name scope in which its views are registered and found. The
// tree takes the page's width and at least its height; a tree taller than the page scrolls.
class ContentPage : public Page {
public:
    ContentPage();
    ~ContentPage() override;

    const std::shared_ptr<View>& Content() const { return content_; }
    void SetContent(std::shared_ptr<View> content);

    // Registers `element` (a view or a toolbar item) under `name`; throws std::invalid_argument when
    // the name is taken.
    void RegisterName(std::string name, std::shared_ptr<Element> element);

    // The element registered or loaded under `name`, as a T (Label, Entry, Grid, ToolbarItem ...);
    // null when there is none. In a loaded layout description the views are found by object name.
    // Throws std::invalid_argument when the named element is not (or its widget cannot be shown as) a T.
    template <class T>
    std::shared_ptr<T> FindByName(std::string_view name) const {
        const std::shared_ptr<Element> element = FindElement(name, typeid(T));
        if (!element) return nullptr;
        std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(element);
        if (!typed) ThrowWrongKind(name);
        return typed;
    }

    // Loads the layout description registered for `typeName` (see LayoutSources.h) as this page's
    // content; its actions become toolbar items and a window title becomes the page title. Throws
    // std::runtime_error when there is no description or it cannot be loaded.
    void LoadLayoutFromSource(std::string_view typeName);

private:
    void TakeContentOut();
    [[noreturn]] static void ThrowWrongKind(std::string_view name);
    std::shared_ptr<Element> FindElement(std::string_view name, std::type_index kind) const;

    std::shared_ptr<View> content_;
    mutable std::map<std::string, std::shared_ptr<Element>, std::less<>> names_;
};

}  // namespace quillmere::toolkit
