#include "toolkit/BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>
#include <atomic>

namespace quillmere::toolkit {
namespace {

std::atomic<int> shown{0};

}  // namespace

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++shown;
    // Only pending layouts and paints: no user input and no deletion runs inside the caller's handler.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* const window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() != Qt::Popup) window->repaint();
    }
}

BusyCursor::~BusyCursor() {
    --shown;
    QApplication::restoreOverrideCursor();
}

bool BusyCursor::IsShown() { return shown.load() > 0; }

}  // namespace quillmere::toolkit
