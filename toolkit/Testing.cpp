#include "toolkit/Testing.h"

#include <QCoreApplication>
#include <QEvent>

namespace quillmere::toolkit {

void ProcessEvents() {
    if (!QCoreApplication::instance()) return;
    // A deletion can post further ones (a page's widgets after the page); two rounds settle them.
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace quillmere::toolkit
