#include "toolkit/detail/PlatformNotices.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quillmere::toolkit::detail {
namespace {

std::atomic<QtMessageHandler> passOn{nullptr};
std::atomic<const char*> fatalHint{nullptr};

// Qt says the first at start when the session has no runtime folder, and the offscreen platform the
// second for every window shown; nothing is wrong and the user can do nothing about either.
bool IsKnownPlatformNotice(QtMsgType type, const QString& message) {
    if (type != QtWarningMsg) return false;
    return message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to ")) ||
           message == QLatin1String("This plugin does not support propagateSizeHints()");
}

void FilterPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsKnownPlatformNotice(type, message)) return;
    if (const QtMessageHandler next = passOn.load()) next(type, context, message);
    if (type != QtFatalMsg) return;
    if (const char* hint = fatalHint.load()) {
        std::fputs(hint, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        // Qt's state is broken past repair: nothing may run on the way out.
        std::_Exit(1);
    }
}

}  // namespace

void InstallPlatformNoticeFilter() {
    static const bool installed = [] {
        // Qt hands back its default handler when none was installed before.
        const QtMessageHandler previous = qInstallMessageHandler(&FilterPlatformNotices);
        passOn.store(previous);
        if (!previous) qInstallMessageHandler(nullptr);  // nothing to pass on to: never swallow messages
        return previous != nullptr;
    }();
    (void)installed;
}

FatalMessageExit::FatalMessageExit(const char* hint) { fatalHint.store(hint); }

FatalMessageExit::~FatalMessageExit() { fatalHint.store(nullptr); }

}  // namespace quillmere::toolkit::detail
