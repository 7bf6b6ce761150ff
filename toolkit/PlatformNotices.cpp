#include "toolkit/detail/PlatformNotices.h"

#include <QString>
#include <QtGlobal>
#include <atomic>

namespace quillmere::toolkit::detail {
namespace {

std::atomic<QtMessageHandler> passOn{nullptr};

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

}  // namespace quillmere::toolkit::detail
