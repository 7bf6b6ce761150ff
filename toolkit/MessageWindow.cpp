/*
 * Shows a modal message box, using the running Qt application or making one that lasts only for
 * the call.
 */
#include "toolkit/MessageWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <memory>

#include "toolkit/detail/PlaceForWindows.h"
#include "toolkit/detail/PlatformNotices.h"
#include "toolkit/detail/QtText.h"

namespace quillmere::toolkit {

bool ShowMessageWindow(int argc, char** argv, std::string_view title, std::string_view text) {
    detail::InstallPlatformNoticeFilter();
    // Declared before the box, so it is destroyed after it: a widget must not outlive its
    // application.
    std::unique_ptr<QApplication> ownApplication;
    if (!QCoreApplication::instance()) {
        // Asked before the application is made, because Qt ends the process if its platform cannot
        // start.
        if (!detail::HasPlaceForWindows(argc, argv)) return false;
        const detail::FatalMessageExit noAbort("quillmere: no display to show the message on");
        ownApplication = std::make_unique<QApplication>(argc, argv);
        if (QGuiApplication::primaryScreen() == nullptr) return false;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;  // no widgets without it
    QMessageBox box(QMessageBox::Warning, detail::ToQString(title), detail::ToQString(text), QMessageBox::Ok);
    box.exec();
    return true;
}

}  // namespace quillmere::toolkit
