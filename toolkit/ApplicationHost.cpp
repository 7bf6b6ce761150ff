#include "toolkit/ApplicationHost.h"

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string_view>

#include "toolkit/BusyRun.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"
#include "toolkit/detail/PlaceForWindows.h"
#include "toolkit/detail/PlatformNotices.h"

namespace quillmere::toolkit {
namespace {

// Said when the windows have nowhere to go: the ways to start the program all the same.
constexpr const char* NoDisplayText =
    "quillmere: no display to show the window on; start it on a desktop session, under xvfb-run "
    "(xvfb-run ./scripts/run.sh), or with QT_QPA_PLATFORM=offscreen";

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

std::map<std::string, DelegateFactory, std::less<>>& Registry() {
    static std::map<std::string, DelegateFactory, std::less<>> registry;
    return registry;
}

// Ends the program as closing its windows would when the system (a shutdown, a logout) or the
// terminal asks it to end with SIGTERM, SIGINT or SIGHUP: what the pages and the program do on the way
// out then runs, instead of nothing at all. The handler only writes a byte into a pipe, which the
// event loop reads; a second such signal ends the program at once, as it would have without this.
class EndRequests {
  public:
    EndRequests() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char drained[16];
            while (::read(fds_[0], drained, sizeof drained) > 0) {
            }
            BusyRun::CloseAllWindows();
        });
        WriteEnd = fds_[1];
        struct sigaction action {};
        action.sa_handler = &EndRequests::OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        for (std::size_t i = 0; i < Signals.size(); ++i) ::sigaction(Signals[i], &action, &saved_[i]);
    }
    ~EndRequests() {
        for (std::size_t i = 0; i < Signals.size(); ++i) ::sigaction(Signals[i], &saved_[i], nullptr);
        WriteEnd = -1;
        notifier_.reset();
        for (const int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

  private:
    static constexpr std::array<int, 3> Signals{SIGTERM, SIGINT, SIGHUP};
    static inline volatile std::sig_atomic_t WriteEnd = -1;

    static void OnSignal(int) {
        const int savedErrno = errno;
        if (WriteEnd >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(WriteEnd, &byte, 1);
        }
        errno = savedErrno;
    }

    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, Signals.size()> saved_{};
};

}  // namespace

namespace detail {

bool HasPlaceForWindows(int argc, char** argv) {
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return true;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        if (option.starts_with("--")) option.remove_prefix(1);  // Qt takes both forms
        if (option == "-platform" || option == "-display") return true;
    }
    return false;
}

}  // namespace detail

void RegisterDelegateClass(std::string className, DelegateFactory factory) {
    Registry().insert_or_assign(std::move(className), std::move(factory));
}

bool ApplicationDelegate::FinishedLaunching(HostApplication& application, const LaunchOptions& /*options*/) {
    if (!application_) return false;
    if (!application_->MainPage()) throw std::runtime_error("the application has no main page");
    application.MakeMainWindow(application_->MainPage());
    application.Start();
    return true;
}

void ApplicationDelegate::LoadApplication(std::shared_ptr<Application> application) {
    if (!IsInitialized()) throw std::logic_error("the toolkit is not initialised");
    if (!application) throw std::invalid_argument("cannot load a null application");
    application_ = std::move(application);
}

HostApplication::HostApplication(std::unique_ptr<ApplicationDelegate> applicationDelegate)
    : delegate_(std::move(applicationDelegate)) {
    if (!delegate_) throw std::invalid_argument("the host needs a delegate");
}

HostApplication::~HostApplication() = default;

std::shared_ptr<Application> HostApplication::LoadedApplication() const {
    return delegate_->LoadedApplication();
}

Window& HostApplication::MakeMainWindow(std::shared_ptr<Page> page) {
    window_ = std::make_unique<Window>(std::move(page));
    return *window_;
}

void HostApplication::Start() {
    if (const auto application = LoadedApplication()) {
        detail::Dispatch("Start", nullptr, {}, [&] { application->OnStart(); });
    }
}

void HostApplication::EnterBackground() {
    const auto application = LoadedApplication();
    if (!application || inBackground_) return;
    inBackground_ = true;
    detail::Dispatch("Sleep", nullptr, {}, [&] { application->OnSleep(); });
}

void HostApplication::EnterForeground() {
    const auto application = LoadedApplication();
    if (!application || !inBackground_) return;
    inBackground_ = false;
    detail::Dispatch("Resume", nullptr, {}, [&] { application->OnResume(); });
}

std::unique_ptr<HostApplication> LaunchApplication(std::string_view delegateClassName,
                                                   const LaunchOptions& options) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        throw std::logic_error("launching needs the Qt application object");
    }
    const auto found = Registry().find(delegateClassName);
    if (found == Registry().end()) {
        throw std::invalid_argument("no delegate class is registered as " + std::string(delegateClassName));
    }
    auto host = std::make_unique<HostApplication>(found->second());
    if (!host->Delegate().FinishedLaunching(*host, options)) throw std::runtime_error("launching failed");
    if (host->MainWindow()) host->MainWindow()->Show();
    return host;
}

int RunApplication(int argc, char** argv, std::string_view delegateClassName) {
    // Before the Qt application object: making it already says one of the notices.
    detail::InstallPlatformNoticeFilter();
    std::unique_ptr<QApplication> ownApplication;
    if (!QCoreApplication::instance()) {
        if (!detail::HasPlaceForWindows(argc, argv)) {
            std::cerr << NoDisplayText << std::endl;
            return 1;
        }
        // A display that cannot be reached, or a chosen platform that cannot start, is a fatal error
        // for Qt.
        const detail::FatalMessageExit noAbort(NoDisplayText);
        ownApplication = std::make_unique<QApplication>(argc, argv);
        // A platform can start without a screen (a framebuffer that is not there); Qt would only abort
        // once the first window is made.
        if (QGuiApplication::primaryScreen() == nullptr) {
            std::cerr << NoDisplayText << std::endl;
            return 1;
        }
    }
    int exitCode = 1;
    try {
        const std::unique_ptr<HostApplication> host = LaunchApplication(delegateClassName);
        const EndRequests endRequests;
        exitCode = QApplication::exec();
    } catch (const std::exception& error) {
        std::cerr << "quillmere: launching failed: " << error.what() << std::endl;
    }
    ProcessEvents();
    return exitCode;
}

}  // namespace quillmere::toolkit
