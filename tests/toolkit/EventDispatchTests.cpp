#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>

#include "toolkit/Button.h"
#include "toolkit/Grid.h"
#include "toolkit/ToolbarItem.h"

namespace quillmere::toolkit {
namespace {

TEST(EventDispatchTest, HandlerExceptionIsReportedOnOneLineAndTheNextHandlersRun) {
    auto button = std::make_shared<Button>();
    int laterRuns = 0;
    button->Clicked.Connect([](Button&, const EventArgs&) { throw std::runtime_error("disk full\nsecond line"); });
    button->Clicked.Connect([&](Button&, const EventArgs&) { ++laterRuns; });

    ::testing::internal::CaptureStderr();
    button->SendClicked();
    button->SendClicked();
    const std::string output = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(laterRuns, 2);
    EXPECT_EQ(output, "quillmere: Clicked handler failed: disk full second line\n"
                      "quillmere: Clicked handler failed: disk full second line\n");
}

TEST(EventDispatchTest, AnEarlierLineThatCouldNotBeWrittenDoesNotSilenceTheNext) {
    auto button = std::make_shared<Button>();
    button->Clicked.Connect([](Button&, const EventArgs&) { throw std::runtime_error("disk full"); });
    ::testing::internal::CaptureStderr();
    std::cerr.setstate(std::ios::badbit);  // as after a write to a full disk
    button->SendClicked();
    const std::string output = ::testing::internal::GetCapturedStderr();
    std::cerr.clear();
    EXPECT_EQ(output, "quillmere: Clicked handler failed: disk full\n");
}

TEST(EventDispatchTest, ButtonInsideAHiddenContainerCannotBePressed) {
    auto page = std::make_shared<Grid>();
    auto pane = std::make_shared<Grid>();
    auto button = std::make_shared<Button>();
    page->Add(pane);
    pane->Add(button);
    int clicks = 0;
    button->Clicked.Connect([&](Button&, const EventArgs&) { ++clicks; });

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
    EXPECT_FALSE(item->Activate());
    item->SetIsEnabled(true);
    EXPECT_TRUE(item->Activate());
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace quillmere::toolkit
