/*
 * Checks how a click reaches its handlers and what happens when one throws: the failure is
 * reported on standard error and as a notice, and the remaining handlers still run. Standard error
 * is captured around each click so the exact line can be compared. The last tests cover controls
 * that must not act, because a container is hidden or an item is disabled. The failure wording and
 * the notices are shared by the whole process, so the test that changes them puts them back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <stdexcept>

#include "toolkit/Button.h"
#include "toolkit/Grid.h"
#include "toolkit/Notices.h"
#include "toolkit/ToolbarItem.h"

namespace quillmere::toolkit {
namespace {

TEST(EventDispatchTest, HandlerExceptionIsReportedOnOneLineAndTheNextHandlersRun) {
    auto button = std::make_shared<Button>();
    int laterRuns = 0;
    // The line break in the message must come out as a space, which keeps each report on a single
    // line.
    button->Clicked.Connect([](Button&, const EventArgs&) { throw std::runtime_error("disk full\nsecond line"); });
    button->Clicked.Connect([&](Button&, const EventArgs&) { ++laterRuns; });

    ::testing::internal::CaptureStderr();
    button->SendClicked();
    button->SendClicked();
    const std::string output = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(laterRuns, 2);
    // The button has no text and the handler describes nothing, so the general wording stands in.
    // Two clicks give two identical lines; a repeated failure is not swallowed.
    EXPECT_EQ(output,
              "quillmere: The last action failed: disk full second line.\n"
              "quillmere: The last action failed: disk full second line.\n");
}

TEST(EventDispatchTest, AnEarlierLineThatCouldNotBeWrittenDoesNotSilenceTheNext) {
    auto button = std::make_shared<Button>();
    button->Clicked.Connect([](Button&, const EventArgs&) { throw std::runtime_error("disk full"); });
    ::testing::internal::CaptureStderr();
    // With this bit set, insertions into std::cerr write nothing until the state is cleared, so
    // the report must get past a failure left by earlier output.
    std::cerr.setstate(std::ios::badbit);  // as after a write to a full disk
    button->SendClicked();
    const std::string output = ::testing::internal::GetCapturedStderr();
    // Resets the stream for later tests, whatever state the report left it in.
    std::cerr.clear();
    EXPECT_EQ(output, "quillmere: The last action failed: disk full.\n");
}

// The line on standard error says what the notice says: what failed in the user's words (the
// handler's own description, else the button) and why, as the application words it; never the
// event's internal name or the failure's internal code.
TEST(EventDispatchTest, TheLineSaysWhatFailedInTheUsersWords) {
    // Its message is an internal code, which lets the test tell the application's wording from the
    // raw what() text.
    struct CodedFailure : std::runtime_error {
        CodedFailure() : std::runtime_error("ReadOnly") {}
    };
    // Known failures get a sentence of their own and others keep their message. An exception not
    // derived from std::exception cannot be passed here, hence the "unknown exception" case below.
    Notices::SetFailureWording([](const std::exception& failure) -> std::string {
        if (dynamic_cast<const CodedFailure*>(&failure) != nullptr) return "the database file is read-only";
        return failure.what();
    });
    const struct {
        const char* name;
        std::function<void()> handler;
        std::string line;
    } cases[] = {
        {"the button names the action", [] { throw CodedFailure(); },
         "quillmere: \u201CStart/stop\u201D failed: the database file is read-only.\n"},
        {"the handler describes its failure",
         [] {
             // The description is given before the throw. Its first part replaces the button's
             // name before the colon, and its second follows the reason.
             Notices::DescribeFailure("Saving failed", "The entries are kept.");
             throw CodedFailure();
         },
         "quillmere: Saving failed: the database file is read-only. The entries are kept.\n"},
        {"an exception of no standard type", [] { throw 42; },
         "quillmere: \u201CStart/stop\u201D failed: unknown exception.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the notice of the previous case, so that Latest() below can only match this one.
        Notices::Clear();
        auto button = std::make_shared<Button>();
        button->SetText("Start/stop");
        button->Clicked.Connect([&](Button&, const EventArgs&) { c.handler(); });
        ::testing::internal::CaptureStderr();
        button->SendClicked();
        const std::string output = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(output, c.line);
        EXPECT_EQ(output, "quillmere: " + Notices::Latest() + "\n");
        for (const char* internal : {"ReadOnly", "Clicked", "handler"}) {
            EXPECT_EQ(output.find(internal), std::string::npos) << internal;
        }
    }
    // An empty function takes the place of the wording set above, so it does not reach other
    // tests.
    Notices::SetFailureWording({});
    Notices::Clear();
}

TEST(EventDispatchTest, ButtonInsideAHiddenContainerCannotBePressed) {
    auto page = std::make_shared<Grid>();
    auto pane = std::make_shared<Grid>();
    auto button = std::make_shared<Button>();
    page->Add(pane);
    pane->Add(button);
    int clicks = 0;
    button->Clicked.Connect([&](Button&, const EventArgs&) { ++clicks; });

    // Only the container is hidden, not the button, so a press has to take the ancestors'
    // visibility into account.
    pane->SetIsVisible(false);
    button->SendClicked();
    EXPECT_EQ(clicks, 0);
    pane->SetIsVisible(true);
    button->SendClicked();
    EXPECT_EQ(clicks, 1);
}

TEST(EventDispatchTest, DisabledToolbarItemCannotBeActivated) {
    auto item = std::make_shared<ToolbarItem>();
    int clicks = 0;
    item->Clicked.Connect([&](ToolbarItem&, const EventArgs&) { ++clicks; });
    item->SetIsEnabled(false);
    // Activate tells the caller whether the item acted; the refused call must not reach the
    // handler, so the count ends at 1.
    EXPECT_FALSE(item->Activate());
    item->SetIsEnabled(true);
    EXPECT_TRUE(item->Activate());
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace quillmere::toolkit
