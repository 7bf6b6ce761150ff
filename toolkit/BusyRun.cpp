#include "toolkit/BusyRun.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/Notices.h"

namespace quillmere::toolkit {
namespace {

bool IsUserInput(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::Gesture:
        case QEvent::NativeGesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Swallows user input for the whole application, and keeps the windows the user asked to close
// (their close button) until the run is over; the program may still close one itself.
class InputDrop : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && event->spontaneous()) {
            if (watched != nullptr && std::find(ToClose.begin(), ToClose.end(), watched) == ToClose.end()) {
                ToClose.emplace_back(watched);
            }
            return true;
        }
        return IsUserInput(*event);
    }

    std::vector<QPointer<QObject>> ToClose;
};

// The state of the runs. Depth, filter and painting belong to the main thread; the step is also
// read from others.
struct Runs {
    std::atomic<int> Depth{0};
    bool Painting = false;
    std::unique_ptr<InputDrop> Filter;
    std::mutex StepLock;
    std::string Step;
};

Runs& TheRuns() {
    static Runs runs;
    return runs;
}

void SetShownStep(std::string step) {
    Runs& runs = TheRuns();
    const std::lock_guard lock(runs.StepLock);
    runs.Step = std::move(step);
}

// Runs what is pending, with the filter dropping input: layouts and paints, and what the window
// system sent (a window uncovered or resized). A text just set needs a layout and then a paint.
void Paint(int rounds) {
    Runs& runs = TheRuns();
    if (runs.Depth == 0 || runs.Painting || !QCoreApplication::instance()) return;
    runs.Painting = true;
    for (int round = 0; round < rounds; ++round) QCoreApplication::processEvents();
    runs.Painting = false;
}

}  // namespace

BusyRun::BusyRun(std::string step) {
    Runs& runs = TheRuns();
    if (runs.Depth++ == 0 && QCoreApplication::instance()) {
        runs.Filter = std::make_unique<InputDrop>();
        QCoreApplication::instance()->installEventFilter(runs.Filter.get());
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    Step(std::move(step));
}

BusyRun::~BusyRun() {
    Runs& runs = TheRuns();
    if (Notices::Latest() == step_) Notices::Show({});
    if (runs.Depth == 1) {
        // Input made since the last paint is still queued: it goes now, through the filter.
        Paint(2);
        if (runs.Filter) {
            QCoreApplication::instance()->removeEventFilter(runs.Filter.get());
            // Closed once the work that runs this run has returned, as the user's own close would.
            for (const QPointer<QObject>& asked : runs.Filter->ToClose) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [asked] {
                        if (auto* const window = qobject_cast<QWindow*>(asked.data())) {
                            window->close();
                        } else if (auto* const widget = qobject_cast<QWidget*>(asked.data())) {
                            widget->close();
                        }
                    },
                    Qt::QueuedConnection);
            }
            runs.Filter.reset();
            QApplication::restoreOverrideCursor();
        }
        SetShownStep({});
    }
    --runs.Depth;
}

void BusyRun::Step(std::string text) {
    Notices::ShowOnOneLine(text);
    step_ = Notices::Latest();
    SetShownStep(step_);
    Paint(2);
}

void BusyRun::KeepPainted() { Paint(1); }

void BusyRun::CloseAllWindows() {
    Runs& runs = TheRuns();
    if (!runs.Filter) {
        QApplication::closeAllWindows();
        return;
    }
    for (QWidget* const window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        auto& toClose = runs.Filter->ToClose;
        if (std::find(toClose.begin(), toClose.end(), window) == toClose.end()) toClose.emplace_back(window);
    }
}

bool BusyRun::CloseAsked() {
    const Runs& runs = TheRuns();
    return runs.Filter && !runs.Filter->ToClose.empty();
}

bool BusyRun::IsBusy() { return TheRuns().Depth.load() > 0; }

std::string BusyRun::ShownStep() {
    Runs& runs = TheRuns();
    const std::lock_guard lock(runs.StepLock);
    return runs.Step;
}

}  // namespace quillmere::toolkit
