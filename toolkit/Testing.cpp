#include "toolkit/Testing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "toolkit/View.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {

void ProcessEvents() {
    if (!QCoreApplication::instance()) return;
    // A deletion can post further ones (a page's widgets after the page); two rounds settle them.
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void QueueClickAsUser(const View& view) {
    QWidget* const control = view.Core().Control();
    if (!control) return;
    const QPointF middle = QRectF(control->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QCoreApplication::postEvent(
            control, new QMouseEvent(type, middle, middle, Qt::LeftButton, held, Qt::NoModifier));
    }
}

}  // namespace quillmere::toolkit
