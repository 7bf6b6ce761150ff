#pragma once

// The Qt side of pages and of the navigation stack. Private to the toolkit.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

#include "toolkit/Page.h"

namespace quillmere::toolkit::detail {

// A content page's widget: a title bar (back button, title, toolbar buttons; shown only while the
// page is on a navigation stack) above the content, which scrolls up and down when it is taller
// than the page: there it gets the height it needs at the page's width, so that no text in it is
// squeezed, however small the window. A navigation page's widget is its page stack.
struct PageCore {
    PageCore();
    ~PageCore();
    PageCore(const PageCore&) = delete;
    PageCore& operator=(const PageCore&) = delete;

    static PageCorePtr ForContentPage();
    static PageCorePtr ForNavigationPage();

    QPointer<QWidget> Widget;  // owned
    QPointer<QWidget> TitleBar;
    QPointer<QPushButton> BackButton;
    QPointer<QLabel> TitleLabel;
    QPointer<QHBoxLayout> ToolbarRow;
    QPointer<QVBoxLayout> Body;
    QPointer<QScrollArea> Scroller;  // the content goes here
    QPointer<QStackedWidget> Stack;
    std::unique_ptr<QObject> Context = std::make_unique<QObject>();
};

// The stack of a NavigationPage; its pages refer to it weakly.
struct NavigationState : std::enable_shared_from_this<NavigationState> {
    QPointer<QStackedWidget> Stack;
    std::vector<std::shared_ptr<Page>> Pages;

    void Push(std::shared_ptr<Page> page);
    void Pop();
    // Makes the top page the visible one and runs its Appearing event.
    void ShowTop();
    // Takes every page out of the stack, each then removed (the navigation page goes).
    void DetachAll();
};

}  // namespace quillmere::toolkit::detail
