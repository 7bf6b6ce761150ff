/*
 * Shows one view tree in the page's scroll area and resolves names to toolkit elements. A page is
 * filled either with a tree built in code, whose views are registered by name, or from a layout
 * description. With a description, actions are wrapped at load time, but a widget gets its toolkit
 * view only when it is first looked up, in the kind asked for. Both sorts end up in the same name
 * table, which lookups consult first.
 */
#include "toolkit/ContentPage.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <stdexcept>
#include <string>

#include "toolkit/Button.h"
#include "toolkit/Entry.h"
#include "toolkit/Grid.h"
#include "toolkit/Image.h"
#include "toolkit/Label.h"
#include "toolkit/ListView.h"
#include "toolkit/Picker.h"
#include "toolkit/StackLayout.h"
#include "toolkit/ToolbarItem.h"
#include "toolkit/detail/LayoutLoading.h"
#include "toolkit/detail/PageCore.h"
#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ToolbarCore.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

// A toolkit view of the requested kind over a widget of a loaded tree, or null when the widget
// cannot be shown as that kind.
std::shared_ptr<View> AdoptAs(std::type_index kind, QWidget* widget) {
    // Matches exact types: a kind that is not listed here, such as a class derived from Button,
    // yields null even over a fitting widget.
    const auto is = [kind](const auto& type) { return kind == std::type_index(type); };
    QLayout* const layout = widget->layout();
    if (is(typeid(View))) return std::make_shared<View>(detail::AdoptCore(widget));
    // A QLabel can serve as Label or as Image, so the kind asked for decides and not the widget.
    if (is(typeid(Label)) && qobject_cast<QLabel*>(widget)) return std::make_shared<Label>(detail::AdoptCore(widget));
    if (is(typeid(Image)) && qobject_cast<QLabel*>(widget)) return std::make_shared<Image>(detail::AdoptCore(widget));
    if (is(typeid(Button)) && qobject_cast<QAbstractButton*>(widget)) {
        return std::make_shared<Button>(detail::AdoptCore(widget));
    }
    if (is(typeid(Entry)) && qobject_cast<QLineEdit*>(widget)) return std::make_shared<Entry>(detail::AdoptCore(widget));
    if (is(typeid(Picker)) && qobject_cast<QComboBox*>(widget)) {
        return std::make_shared<Picker>(detail::AdoptCore(widget));
    }
    if (is(typeid(ListView)) && qobject_cast<QListWidget*>(widget)) {
        return std::make_shared<ListView>(detail::AdoptCore(widget));
    }
    // Asking for the general Layout gives the class that fits the widget: Grid over a grid layout,
    // StackLayout over a box layout. A widget without a layout matches neither.
    if ((is(typeid(Grid)) || is(typeid(Layout))) && qobject_cast<QGridLayout*>(layout)) {
        return std::make_shared<Grid>(detail::AdoptCore(widget));
    }
    if ((is(typeid(StackLayout)) || is(typeid(Layout))) && qobject_cast<QBoxLayout*>(layout)) {
        return std::make_shared<StackLayout>(detail::AdoptCore(widget));
    }
    return nullptr;
}

std::shared_ptr<ToolbarItem> AdoptAction(QAction* action) {
    return std::make_shared<ToolbarItem>(
        detail::ToolbarCorePtr(std::make_unique<detail::ToolbarCore>(action, false).release()));
}

}  // namespace

ContentPage::ContentPage() : Page(detail::PageCore::ForContentPage()) {}

// Runs while the scroll area and the content both still exist; a view that is also held elsewhere
// may outlive the page, so its widget must not go with the scroll area.
ContentPage::~ContentPage() { TakeContentOut(); }

void ContentPage::TakeContentOut() {
    if (!content_) return;
    // The scroll area would delete the widget it holds; a widget the content owns goes with the content.
    if (content_->Core().Owned() && Core().Scroller && Core().Scroller->widget() == content_->Core().Outer()) {
        Core().Scroller->takeWidget();
    }
    content_->Core().Detach();
}

// Null content leaves the page empty. The name table is not cleared, so names registered earlier
// remain after the content is replaced.
void ContentPage::SetContent(std::shared_ptr<View> content) {
    TakeContentOut();
    content_ = std::move(content);
    if (!content_ || !Core().Scroller || !content_->Core().Outer()) return;
    Core().Scroller->setWidget(content_->Core().Outer());
    content_->Core().ApplyPlacement();
}

// Checks only names already in the table, not object names in a loaded tree. An element registered
// under a widget's object name therefore hides that widget from lookups.
void ContentPage::RegisterName(std::string name, std::shared_ptr<Element> element) {
    if (!element) throw std::invalid_argument("cannot register a null element as '" + name + "'");
    if (names_.contains(name)) throw std::invalid_argument("the name '" + name + "' is already registered");
    names_.emplace(std::move(name), std::move(element));
}

void ContentPage::ThrowWrongKind(std::string_view name) {
    throw std::invalid_argument("the view named '" + std::string(name) + "' is not of the kind asked for");
}

std::shared_ptr<Element> ContentPage::FindElement(std::string_view name, std::type_index kind) const {
    if (const auto found = names_.find(name); found != names_.end()) return found->second;
    QWidget* const root = content_ ? content_->Core().Outer() : nullptr;
    // An empty name would otherwise match a root that has no object name.
    if (!root || name.empty()) return nullptr;
    const QString objectName = detail::ToQString(name);
    QWidget* const widget = root->objectName() == objectName ? root : root->findChild<QWidget*>(objectName);
    if (!widget) return nullptr;
    std::shared_ptr<View> view = AdoptAs(kind, widget);
    if (!view) ThrowWrongKind(name);
    // Remembered so that later lookups return the same view, with its handlers. The first kind
    // asked for sticks: a widget first found as View cannot be found as Button afterwards, while
    // Button first and View second works.
    names_.emplace(std::string(name), view);
    return view;
}

void ContentPage::LoadLayoutFromSource(std::string_view typeName) {
    std::unique_ptr<QWidget> root = detail::LoadLayoutDescription(typeName);
    if (!root->windowTitle().isEmpty()) SetTitle(detail::ToStdString(root->windowTitle()));
    // Gathered now because the next step moves root away; the actions live on inside the content's
    // widget tree.
    const QList<QAction*> actions = root->findChildren<QAction*>();
    SetContent(std::make_shared<View>(detail::MakeCore(std::move(root))));
    for (QAction* const action : actions) {
        auto item = AdoptAction(action);
        // Takes over a name that is already in the table, where RegisterName would throw. An
        // action without a name still becomes a toolbar item.
        if (!action->objectName().isEmpty()) names_.insert_or_assign(detail::ToStdString(action->objectName()), item);
        AddToolbarItem(std::move(item));
    }
}

}  // namespace quillmere::toolkit
