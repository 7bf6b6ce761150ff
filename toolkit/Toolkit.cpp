/*
 * Readies the toolkit once a QApplication exists; a plain QCoreApplication is refused too, because
 * the cast yields null for it.
 */
#include "toolkit/Toolkit.h"

#include <QApplication>
#include <stdexcept>

#include "toolkit/detail/PlatformNotices.h"

namespace quillmere::toolkit {
namespace {
bool initialized = false;
}

void Initialize() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        throw std::logic_error("the toolkit needs the Qt application object");
    }
    detail::InstallPlatformNoticeFilter();
    initialized = true;
}

// Turns false again when the application object is destroyed, although the flag stays set.
bool IsInitialized() { return initialized && QCoreApplication::instance() != nullptr; }

}  // namespace quillmere::toolkit
