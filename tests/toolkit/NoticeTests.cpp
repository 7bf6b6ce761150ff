/*
 * Checks the notices that a window shows below its page: how a failed handler becomes a line of
 * text, when that line goes away, and how a standing notice, a page's notice and the latest notice
 * stand together. Most handlers run through PressWith, which raises a button's event and collects
 * standard error. Results are read from Notices, whose state is shared between windows, and from
 * ShownNotices, which tells what one window displays. A test that installs a function in Notices
 * must remove it before it ends.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Button.h"
#include "toolkit/ContentPage.h"
#include "toolkit/Label.h"
#include "toolkit/StackLayout.h"
#include "toolkit/NavigationPage.h"
#include "toolkit/Notices.h"
#include "toolkit/Testing.h"
#include "toolkit/ToolbarItem.h"
#include "toolkit/Window.h"
#include "toolkit/detail/PageCore.h"

namespace quillmere::toolkit {
namespace {

using Strings = std::vector<std::string>;

// A page with one button, shown in a window of its own; every test starts without notices.
class NoticeTest : public ::testing::Test {
  protected:
    NoticeTest() {
        Notices::Clear();
        // In a button's text a single & marks the shortcut key and && stands for one ampersand, so
        // notices are expected to quote this as "Save day & night".
        button_->SetText("Save &day && night");
        page_->SetTitle("Day");
        page_->SetContent(button_);
        window_.Show();
    }
    ~NoticeTest() override {
        // The window still exists here, as members are destroyed after this body; the clearing
        // reaches it, and events left over are handled.
        Notices::Clear();
        ProcessEvents();
    }

    // Presses the button once with `handler` connected, and gives back what went to standard error.
    std::string PressWith(std::function<void(Button&, const EventArgs&)> handler) {
        // Each press gets a new button, so handlers of earlier presses do not run again. It takes
        // over the text of button_, by which a notice names the action.
        auto button = std::make_shared<Button>();
        button->SetText(button_->Text());
        button->Clicked.Connect(std::move(handler));
        ::testing::internal::CaptureStderr();
        // An exception from the handler does not leave this call; it ends up as a notice and a
        // line on standard error.
        button->SendClicked();
        return ::testing::internal::GetCapturedStderr();
    }

    // The page goes into the navigation page and that into the window, so these members must keep
    // their order.
    std::shared_ptr<Button> button_ = std::make_shared<Button>();
    std::shared_ptr<ContentPage> page_ = std::make_shared<ContentPage>();
    std::shared_ptr<NavigationPage> navigation_ = std::make_shared<NavigationPage>(page_);
    Window window_{navigation_};
};

TEST_F(NoticeTest, AFailedHandlerIsShownOnScreenAsWellAsOnStandardError) {
    struct Case {
        const char* Name;
        std::function<void(Button&, const EventArgs&)> Handler;
        std::string Expected;
    };
    // Longer than a notice lets a reason be: of the 150 characters the expected text keeps 100,
    // followed by an ellipsis and the full stop.
    const std::string longReason(150, 'x');
    const Case cases[] = {
        {"the button's text names the action; the reason goes on one line",
         [](Button&, const EventArgs&) {
             // The line break becomes a space, and the full stop the reason already has is not
             // doubled.
             throw std::runtime_error("database or disk is full\nsecond line.");
         },
         "\u201CSave day & night\u201D failed: database or disk is full second line."},
        {"a handler describes its own failure and what became of the data",
         [](Button&, const EventArgs&) {
             // The first text takes the place of the quoted action and "failed", the second
             // follows the reason.
             Notices::DescribeFailure("Saving failed", "The entries are kept on this page.");
             throw std::runtime_error("disk I/O error");
         },
         "Saving failed: disk I/O error. The entries are kept on this page."},
        {"a long reason is cut", [&](Button&, const EventArgs&) { throw std::runtime_error(longReason); },
         "\u201CSave day & night\u201D failed: " + std::string(100, 'x') + "\u2026."},
        {"an exception of no standard type", [](Button&, const EventArgs&) { throw 42; },
         "\u201CSave day & night\u201D failed: unknown exception."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this, a case that shows nothing could be compared with the notice of the case
        // before.
        Notices::Clear();
        const std::string errors = PressWith(c.Handler);
        // One text must reach three places: Latest, the window and standard error, where
        // "quillmere: " precedes it and a newline ends it.
        EXPECT_EQ(Notices::Latest(), c.Expected);
        EXPECT_EQ(window_.ShownNotices(), Strings{c.Expected});
        EXPECT_EQ(errors, "quillmere: " + c.Expected + "\n");
    }
}

TEST_F(NoticeTest, TheApplicationWordsTheReasonsOfItsOwnFailures) {
    struct DiskFull : std::runtime_error {
        // Differs from the words expected below, which therefore must come from the wording
        // function and not from what().
        DiskFull() : std::runtime_error("Full") {}
    };
    Notices::SetFailureWording([](const std::exception& failure) -> std::string {
        if (dynamic_cast<const DiskFull*>(&failure)) return "the disk is full";
        return failure.what();
    });
    PressWith([](Button&, const EventArgs&) { throw DiskFull(); });
    EXPECT_EQ(Notices::Latest(), "\u201CSave day & night\u201D failed: the disk is full.");
    PressWith([](Button&, const EventArgs&) { throw std::runtime_error("own words"); });
    EXPECT_EQ(Notices::Latest(), "\u201CSave day & night\u201D failed: own words.");
    // An empty function takes the wording away, so later tests get the plain reasons again.
    Notices::SetFailureWording({});
}

TEST_F(NoticeTest, ADescriptionHoldsOnlyForTheHandlerThatGaveIt) {
    auto inner = std::make_shared<ToolbarItem>();
    inner->SetText("Inner");
    inner->Clicked.Connect([](ToolbarItem&, const EventArgs&) { throw std::runtime_error("inner reason"); });
    PressWith([&](Button&, const EventArgs&) {
        Notices::DescribeFailure("Outer work failed", "Outer consequence.");
        inner->Activate();  // its own failure is told without the outer description
        EXPECT_EQ(Notices::Latest(), "\u201CInner\u201D failed: inner reason.");
        // The failure inside has used up nothing: the outer description, given before it, still
        // applies to this exception.
        throw std::runtime_error("outer reason");
    });
    EXPECT_EQ(Notices::Latest(), "Outer work failed: outer reason. Outer consequence.");

    // A later handler that describes nothing gets the plain notice; outside a handler nothing is kept.
    Notices::DescribeFailure("Stale", "Stale.");
    PressWith([](Button&, const EventArgs&) { throw std::runtime_error("plain"); });
    EXPECT_EQ(Notices::Latest(), "\u201CSave day & night\u201D failed: plain.");
}

TEST_F(NoticeTest, AFailureNoticeGoesOnceWhatFailedHasWorked) {
    const auto fails = [](Button&, const EventArgs&) { throw std::runtime_error("busy"); };
    const auto works = [](Button&, const EventArgs&) {};
    const std::string failed = "\u201CSave day & night\u201D failed: busy.";
    auto other = std::make_shared<Button>();
    other->SetText("Other");
    other->Clicked.Connect(works);

    // A failure of the action goes when the action works, not when another action does.
    PressWith(fails);
    other->SendClicked();
    EXPECT_EQ(Notices::Latest(), failed);
    // This press uses another button object with the same text, so a failure is matched to a later
    // success by the action's name.
    PressWith(works);
    EXPECT_EQ(Notices::Latest(), "");
    EXPECT_TRUE(window_.ShownNotices().empty());

    // One press whose handlers fail and work in turn has failed.
    auto both = std::make_shared<Button>();
    both->SetText(button_->Text());
    // The working handler is connected last on purpose: if each handler's success removed the
    // notice, none would be left after this press.
    both->Clicked.Connect(fails);
    both->Clicked.Connect(works);
    ::testing::internal::CaptureStderr();
    both->SendClicked();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Notices::Latest(), failed);

    // A described failure goes only when the handler says that what it described has worked.
    PressWith([](Button&, const EventArgs&) {
        Notices::DescribeFailure("Saving failed", "Kept.");
        throw std::runtime_error("disk full");
    });
    // The same action works here and the notice stays, because the failure was described in words
    // of its own. EndFailure has to repeat the first text given to DescribeFailure: "Reading
    // failed" changes nothing, "Saving failed" removes the notice.
    PressWith(works);
    Notices::EndFailure("Reading failed");
    EXPECT_EQ(Notices::Latest(), "Saving failed: disk full. Kept.");
    Notices::EndFailure("Saving failed");
    EXPECT_EQ(Notices::Latest(), "");

    // A notice that tells of no failure stays, whatever words it has.
    PressWith(fails);
    // Replaces the failure notice with a plain one that has the same words as the description
    // above, so the text alone cannot be what EndFailure goes by.
    Notices::Show("Saving failed");
    PressWith(works);
    Notices::EndFailure("Saving failed");
    EXPECT_EQ(Notices::Latest(), "Saving failed");
}

TEST_F(NoticeTest, AFailureWhileAPageAppearsNamesThePage) {
    auto second = std::make_shared<ContentPage>();
    second->SetTitle("Data entry");
    second->Appearing.Connect([](Page&, const EventArgs&) { throw std::runtime_error("no such table"); });
    ::testing::internal::CaptureStderr();
    // The push raises Appearing and returns normally although the handler throws. With no button
    // involved, the page's title names what failed.
    page_->PushAsync(second);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Notices::Latest(), "Showing \u201CData entry\u201D failed: no such table.");
}

TEST_F(NoticeTest, WhatTheApplicationTellsAfterEachEventComesOnceAfterTheHandlerAndItsNavigation) {
    int runs = 0;
    std::string toTell;
    Notices::SetAfterEachEvent([&] {
        ++runs;
        // The exchange empties `toTell` as it is shown, so the second press has nothing to tell
        // and leaves the first notice up.
        if (!toTell.empty()) Notices::Show(std::exchange(toTell, {}));
    });
    auto second = std::make_shared<ContentPage>();
    second->Appearing.Connect([&](Page&, const EventArgs&) { toTell = "Told on the page shown"; });
    PressWith([&](Button&, const EventArgs&) {
        Notices::Show("The handler's own line");
        page_->PushAsync(second);  // its Appearing runs inside this handler
    });
    // Two handlers ran, one inside the other, but the function ran once, after the outer one. By
    // then the second page was up, so the push could not take its notice away.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(window_.ShownNotices(), Strings{"Told on the page shown"});
    PressWith([](Button&, const EventArgs&) {});
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(window_.ShownNotices(), Strings{"Told on the page shown"});
    // The function refers to locals of this test, so it has to be removed before they end.
    Notices::SetAfterEachEvent({});
}

TEST_F(NoticeTest, TheStandingNoticeStaysWhileTheLatestGoesWithThePage) {
    Notices::ShowStanding("Entries cannot be stored.");
    Notices::Show("Line one\nline two");
    // The standing notice comes first, and the line break in the other one becomes a space.
    EXPECT_EQ(window_.ShownNotices(), (Strings{"Entries cannot be stored.", "Line one line two"}));

    page_->PushAsync(std::make_shared<ContentPage>());
    EXPECT_EQ(window_.ShownNotices(), Strings{"Entries cannot be stored."});
    Notices::Show("On the second page");
    // Going back is a change of page like the push: the latest notice goes, the standing one
    // stays.
    ASSERT_TRUE(navigation_->PressBackButton());
    EXPECT_EQ(Notices::Latest(), "");
    EXPECT_EQ(window_.ShownNotices(), Strings{"Entries cannot be stored."});

    // A window made later shows what is up already.
    const Window later(std::make_shared<ContentPage>());
    EXPECT_EQ(later.ShownNotices(), Strings{"Entries cannot be stored."});
    // An empty text takes the standing notice down in both windows at once.
    Notices::ShowStanding({});
    EXPECT_TRUE(window_.ShownNotices().empty());
    EXPECT_TRUE(later.ShownNotices().empty());
}

// What the application did on its own during an action stands beside what the action did, through
// later actions on the page, and goes with the page.
TEST_F(NoticeTest, ThePageNoticeStandsBesideTheLatestUntilAnotherPageIsShown) {
    Notices::SetAfterEachEvent([] {
        // Runs after each press but fills only an empty page notice, so the second press leaves
        // the first text as it is.
        if (Notices::ForPage().empty()) Notices::ShowForPage("The damaged file is kept as /d/x.db3.damaged.");
    });
    PressWith([](Button&, const EventArgs&) { Notices::ShowOnOneLine("Synchronisation: upload sent."); });
    EXPECT_EQ(window_.ShownNotices(),
              (Strings{"The damaged file is kept as /d/x.db3.damaged.", "Synchronisation: upload sent."}));
    PressWith([](Button&, const EventArgs&) { throw std::runtime_error("disk full"); });
    EXPECT_EQ(window_.ShownNotices(), (Strings{"The damaged file is kept as /d/x.db3.damaged.",
                                               "\u201CSave day & night\u201D failed: disk full."}));
    // Left in place, it would put the text back as soon as an event found the page notice empty,
    // and the checks after the push would fail.
    Notices::SetAfterEachEvent({});

    Notices::ShowStanding("Entries cannot be stored.");
    // The order does not depend on when each was set: the standing notice came last and is shown
    // first, then the page's, then the latest.
    EXPECT_EQ(window_.ShownNotices(),
              (Strings{"Entries cannot be stored.", "The damaged file is kept as /d/x.db3.damaged.",
                       "\u201CSave day & night\u201D failed: disk full."}));
    page_->PushAsync(std::make_shared<ContentPage>());
    EXPECT_EQ(window_.ShownNotices(), Strings{"Entries cannot be stored."});
    Notices::ShowForPage("On the second page");
    ASSERT_TRUE(navigation_->PressBackButton());
    EXPECT_EQ(Notices::ForPage(), "");
    Notices::ShowForPage("Again");
    // Takes down the standing notice as well as the page's; both are up at this point.
    Notices::Clear();
    EXPECT_TRUE(window_.ShownNotices().empty());
}

// At the default width a long line kept to one line is cut with an ellipsis; a wider window shows
// it whole, and a notice that may wrap is always shown whole.
TEST_F(NoticeTest, ALineKeptToOneLineIsCutAtTheWindowsWidthInsteadOfWrapping) {
    const std::string line =
        "Upload not sent (the database file is damaged), catalogue failed (no answer), questions unchanged.";
    const std::string ellipsis = "\u2026";
    Notices::ShowOnOneLine(line);
    // The cut depends on the width of the laid-out window, so pending events are handled before
    // the text is read.
    ProcessEvents();
    ASSERT_EQ(window_.ShownNotices().size(), 1U);
    const std::string cut = window_.ShownNotices()[0];
    ASSERT_TRUE(cut.ends_with(ellipsis)) << cut;
    // The ellipsis is one character but three bytes in UTF-8; its size() removes it whole, and
    // what remains must be the beginning of the line.
    EXPECT_TRUE(line.starts_with(cut.substr(0, cut.size() - ellipsis.size()))) << cut;
    EXPECT_TRUE(Notices::LatestOnOneLine());

    // The notice is not sent again. Resizing alone brings back the full text, so the cut affects
    // what is displayed and not what is kept.
    window_.Resize(1000, 700);
    ProcessEvents();
    EXPECT_EQ(window_.ShownNotices(), Strings{line});
    window_.Resize(390, 700);
    // Back at the narrow width the same text is sent through Show, which also ends the one-line
    // mode, as LatestOnOneLine tells below.
    Notices::Show(line);
    ProcessEvents();
    EXPECT_EQ(window_.ShownNotices(), Strings{line});
    EXPECT_FALSE(Notices::LatestOnOneLine());
}

// Notices of several lines under a page far taller than the window (one pushed over another, as
// the menu pushes the data-entry page): each notice gets the height of its lines at the window's
// width and shows whole; the page gives up room and scrolls instead.
TEST_F(NoticeTest, LongNoticesShowWholeUnderAPageTallerThanTheWindow) {
    auto tall = std::make_shared<StackLayout>();
    // Twelve labels in large type need more height than the window has; the check of the scroll
    // bar further down confirms it.
    for (int row = 0; row < 12; ++row) {
        auto label = std::make_shared<Label>();
        label->SetFontSize(NamedSize::Large);
        label->SetText("Line " + std::to_string(row) + " of a page taller than the window, wrapped in two");
        tall->Add(label);
    }
    auto second = std::make_shared<ContentPage>();
    second->SetContent(tall);
    window_.Resize(390, 700);
    page_->PushAsync(second);
    const std::string path = "/home/somebody/.local/share/quillmere/documents/database/quillmere.db3.damaged-20240229";
    // Listed in the order in which a window shows them, standing, page and latest, so the whole
    // vector can be compared with ShownNotices.
    const Strings notices = {
        "Entries and settings cannot be stored: the database folder is read-only, so no journal file can "
        "be created beside the database.",
        "The database file was damaged. It is kept as " + path +
            " and a new database was started with the 12 rows that could still be read.",
        "Saving failed: the database folder is read-only. The entries are kept and written at the next save.",
    };
    // The notices are set after the push, because a change of page would take the last two away.
    Notices::ShowStanding(notices[0]);
    Notices::ShowForPage(notices[1]);
    Notices::Show(notices[2]);
    ProcessEvents();

    EXPECT_EQ(window_.ShownNotices(), notices);
    QWidget* const top = second->Core().Widget->window();
    // Room for the notices must come from the page: the window may not grow beyond the size it was
    // given.
    EXPECT_EQ(top->size(), QSize(390, 700));
    int bottom = 0;
    // The notices are direct children of the top-level widget; searching no deeper leaves out the
    // labels that belong to the page.
    for (const QLabel* const notice : top->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!notice->isVisible()) continue;
        SCOPED_TRACE(notice->text().toStdString());
        // heightForWidth is the height the wrapped text needs at this width; with less, lines
        // would be cut off.
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
        // QRect::bottom() is the last row inside the rectangle: a page at y 0 with height 400 has
        // bottom 399, and a notice directly below it starts at 400.
        EXPECT_GE(notice->y(), second->Core().Widget->geometry().bottom());
        bottom = std::max(bottom, notice->geometry().bottom());
    }
    // The pixel rows of a window 700 high run from 0 to 699, so the lowest notice has to end
    // before 700.
    EXPECT_LT(bottom, 700);
    // A maximum above 0 means there is something to scroll to, so the page has less height than
    // its content needs.
    EXPECT_GT(second->Core().Scroller->verticalScrollBar()->maximum(), 0);
    // Back on the first page, the notice of this page goes; the others still show whole.
    ASSERT_TRUE(navigation_->PressBackButton());
    ProcessEvents();
    // Both the page's notice and the latest one have gone with the page; of the three only the
    // standing notice is left.
    EXPECT_EQ(window_.ShownNotices(), (Strings{notices[0]}));
}

}  // namespace
}  // namespace quillmere::toolkit
