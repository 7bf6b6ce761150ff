/*
 * Ties a page's title, toolbar and navigation to the Qt widgets held in its core. Widgets a core
 * lacks are skipped, while the title and toolbar items are still recorded in the page. Navigation
 * goes through a weak reference to the stack's state, so a page never keeps its stack alive.
 */
#include "toolkit/Page.h"

#include <QToolButton>
#include <stdexcept>

#include "toolkit/detail/PageCore.h"
#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ToolbarCore.h"

namespace quillmere::toolkit {

Page::Page(detail::PageCorePtr core) : core_(std::move(core)) {
    // Context is the receiver, so the connection ends when ~PageCore resets it and the captured
    // `this` cannot outlive the page's core.
    if (core_->BackButton) {
        // The back button pops this page without running any code of it.
        QObject::connect(core_->BackButton.data(), &QPushButton::clicked, core_->Context.get(), [this] {
            // The strong reference is taken at the click, since the pop may drop the one the stack
            // holds.
            detail::Dispatch("BackButton", weak_from_this().lock(), {}, [this] {
                // Only the top page pops, and never the root: with two pages the upper one goes,
                // with one nothing happens.
                if (const auto navigation = navigation_.lock(); navigation && navigation->Pages.size() > 1 &&
                                                                navigation->Pages.back().get() == this) {
                    navigation->Pop();
                }
            });
        });
    }
}

Page::~Page() = default;

std::string Page::FailureSubject() const {
    return title_.empty() ? std::string("Showing the page") : "Showing " + detail::Quoted(title_);
}

void Page::SetTitle(std::string title) {
    title_ = std::move(title);
    if (core_->TitleLabel) core_->TitleLabel->setText(detail::ToQString(title_));
    if (core_->Widget) core_->Widget->setWindowTitle(detail::ToQString(title_));
}

void Page::AddToolbarItem(std::shared_ptr<ToolbarItem> item) {
    if (!item) throw std::invalid_argument("a toolbar item must not be null");
    detail::ToolbarCore& toolbar = item->Core();
    // A core from ForNavigationPage has no title bar, so there the item is only listed.
    if (core_->ToolbarRow && core_->TitleBar && toolbar.Action) {
        auto* const button = new QToolButton(core_->TitleBar.data());  // a child of the title bar
        button->setDefaultAction(toolbar.Action.data());
        core_->ToolbarRow->addWidget(button);
        toolbar.Button = button;
    }
    toolbarItems_.push_back(std::move(item));
}

void Page::PushAsync(std::shared_ptr<Page> page) {
    // The locked pointer keeps the stack's state alive until Push returns, whatever its handlers
    // release.
    const auto navigation = navigation_.lock();
    if (!navigation) throw std::logic_error("push: the page is on no navigation stack");
    navigation->Push(std::move(page));
}

void Page::PopAsync() {
    const auto navigation = navigation_.lock();
    if (!navigation) throw std::logic_error("pop: the page is on no navigation stack");
    navigation->Pop();
}

// Expired covers both a page never pushed and one whose stack is gone.
bool Page::IsOnNavigationStack() const { return !navigation_.expired(); }

void Page::ShownFirstTime() { Appearing.Raise(*this, {}); }

}  // namespace quillmere::toolkit
