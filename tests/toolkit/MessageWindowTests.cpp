/*
 * Opens a message window and lets a function queued beforehand play the user, since the call that
 * shows the window returns only after it is closed.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <string>

#include "toolkit/MessageWindow.h"
#include "toolkit/Testing.h"

namespace quillmere::toolkit {
namespace {

// The window is up, titled and worded as asked, until its button is pressed; then the call returns.
TEST(MessageWindowTest, ShowsTheTextUntilTheUserClosesIt) {
    const std::string text = "Quillmere is already running.\n\nThis copy ends without changing anything.";
    int shown = 0;
    QString title;
    QString said;
    // Runs inside ShowMessageWindow, so the locals it refers to are still alive. It looks for the
    // visible box among the top-level widgets, copies its words and clicks its button; `shown`
    // proves that it ran and met exactly one box.
    QueueOnMainThread([&] {
        for (QWidget* const widget : QApplication::topLevelWidgets()) {
            auto* const box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            ++shown;
            title = box->windowTitle();
            said = box->text();
            ASSERT_EQ(box->buttons().size(), 1);
            box->buttons().front()->click();
        }
    });
    EXPECT_TRUE(ShowMessageWindow(0, nullptr, "Quillmere", text));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(title.toStdString(), "Quillmere");
    EXPECT_EQ(said.toStdString(), text);
}

}  // namespace
}  // namespace quillmere::toolkit
