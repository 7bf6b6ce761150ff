/*
 * Drives the program as a user would, by posting input and work to Qt's event queue instead of
 * calling handlers directly. The queueing functions return at once; what they posted takes effect
 * when the application's thread next handles events, for instance in ProcessEvents. Input for a
 * view without a control, and work queued without an application object, is dropped.
 */
#include "toolkit/Testing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

#include "toolkit/View.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {

void ProcessEvents() {
    if (!QCoreApplication::instance()) return;
    // A deletion can post further ones (a page's widgets after the page); two rounds settle them.
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletions pending when called outside an event loop, so
        // they are sent explicitly; the null receiver covers all objects of this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void QueueClickAsUser(const View& view) {
    QWidget* const control = view.Core().Control();
    if (!control) return;
    const QPointF middle = QRectF(control->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Qt reports the buttons still down after the event: the left one on a press, none on a
        // release.
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        // The event queue takes ownership of a posted event, so it has to come from the heap and
        // must not be deleted here.
        QCoreApplication::postEvent(
            control, new QMouseEvent(type, middle, middle, Qt::LeftButton, held, Qt::NoModifier));
    }
}

void QueueKeyAsUser(const View& view, UserKey key) {
    QWidget* const control = view.Core().Control();
    if (!control) return;
    const Qt::Key code = key == UserKey::Enter ? Qt::Key_Return : Qt::Key_Space;
    const QString text = key == UserKey::Enter ? QStringLiteral("\r") : QStringLiteral(" ");
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QCoreApplication::postEvent(control, new QKeyEvent(type, code, Qt::NoModifier, text));
    }
}

void QueueOnMainThread(std::function<void()> work) {
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application) return;
    // The application object decides the thread `work` runs on, and the queued connection defers
    // it even when the caller is already on that thread.
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

void QueueCloseAsUser() {
    // QWindow::close goes through the window system's close request, as the close button does.
    QueueOnMainThread([] {
        for (QWidget* const widget : QApplication::topLevelWidgets()) {
            // A widget has no window handle until its native window exists.
            if (widget->isVisible() && widget->windowHandle()) widget->windowHandle()->close();
        }
    });
}

}  // namespace quillmere::toolkit
