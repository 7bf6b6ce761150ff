// The application's start-up, measured from outside (bench/count-startup.sh): starts the program
// exactly as its entry point does, and ends the run loop as soon as the first window has painted
// itself, that is once the menu page is on screen. Only this program arms the quit; the application
// itself is unchanged.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "app/ProgramEntry.h"

namespace {

// Quits the run loop once the current event, the first paint of a window, has been handled.
class QuitAfterFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!armed_ || event->type() != QEvent::Paint || widget == nullptr || !widget->isWindow()) return false;
        armed_ = false;
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        return false;
    }

private:
    bool armed_ = true;
};

// Runs when the Qt application object is made, before launching.
void ArmQuit() {
    static QuitAfterFirstPaint filter;
    QCoreApplication::instance()->installEventFilter(&filter);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(ArmQuit)

int main(int argc, char** argv) { return quillmere::app::ProgramEntry::Main(argc, argv); }
