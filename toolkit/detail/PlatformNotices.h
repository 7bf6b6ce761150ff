#pragma once

// The host's Qt message handler. Private to the toolkit.

namespace quillmere::toolkit::detail {

// Installs, once, a Qt message handler that drops the platform's known harmless notices (a missing
// runtime folder, a platform plugin without size hints) and passes every other message unchanged to
// the handler that was in place. Safe to call before the Qt application object exists.
void InstallPlatformNoticeFilter();

}  // namespace quillmere::toolkit::detail
