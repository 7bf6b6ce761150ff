/*
 * Captures standard error while Qt messages are raised, directly and by showing a window, then
 * checks that two known notices are missing and that two similar messages still get through.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtGlobal>
#include <string>

#include "toolkit/ContentPage.h"
#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"
#include "toolkit/Window.h"

namespace quillmere::toolkit {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(PlatformNoticeTest, KnownPlatformNoticesAreDroppedAndOtherMessagesPassThrough) {
    // Comes before the capture and the first message, so the toolkit is set up by the time a
    // notice is raised.
    Initialize();
    ::testing::internal::CaptureStderr();
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-tester'");
    {
        Window window(std::make_shared<ContentPage>());
        window.Show();  // the offscreen platform's size-hints notice
        ProcessEvents();
    }
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("This plugin does not support propagateSizeHints() for pictures");
    qCritical("QStandardPaths: wrong permissions on runtime directory /tmp/runtime-tester");
    const std::string printed = ::testing::internal::GetCapturedStderr();

    EXPECT_THAT(printed, Not(HasSubstr("XDG_RUNTIME_DIR not set")));
    // The line end matters: the longer message ending in "for pictures" contains the same words
    // and is expected in the output, so only the exact notice may be missing.
    EXPECT_THAT(printed, Not(HasSubstr("propagateSizeHints()\n")));
    EXPECT_THAT(printed, HasSubstr("This plugin does not support propagateSizeHints() for pictures\n"));
    EXPECT_THAT(printed, HasSubstr("QStandardPaths: wrong permissions on runtime directory /tmp/runtime-tester\n"));
}

}  // namespace
}  // namespace quillmere::toolkit
