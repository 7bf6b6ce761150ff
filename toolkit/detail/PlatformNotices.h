#pragma once

// The host's Qt message handler. Private to the toolkit.

namespace quillmere::toolkit::detail {

// Installs, once, a Qt message handler that drops the platform's known harmless notices (a missing
// runtime folder, a platform plugin without size hints) and passes every other message unchanged to
// the handler that was in place. Safe to call before the Qt application object exists.
void InstallPlatformNoticeFilter();

// While it lives, a fatal message of Qt (after which Qt would abort and leave a core dump) is passed on
// as usual and followed by `hint` on a line of its own, and the process then ends with exit status 1.
// Needs the filter above installed.
class FatalMessageExit {
public:
    explicit FatalMessageExit(const char* hint);
    ~FatalMessageExit();
    FatalMessageExit(const FatalMessageExit&) = delete;
    FatalMessageExit& operator=(const FatalMessageExit&) = delete;
};

}  // namespace quillmere::toolkit::detail
