/*
 * Drives WebService's form posts against local services and checks the PostOutcome of each: its
 * status, HTTP status and reply text. The early tests use a loopback service with canned answers
 * and vary size, stall, total and deadline limits; the last one plays byte-exact scripts and
 * stores the body in a list file. A body goes either into the outcome's Reply or, when the caller
 * passes a receiver, to that receiver, leaving Reply empty. The limits belong to WebService as a
 * whole, so the fixture saves them before each test and puts them back afterwards.
 */
#include "data/WebService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "data/DocumentFiles.h"
#include "data/ReplyFile.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/RefusingAddress.h"
#include "tests/support/ScriptedReplyService.h"
#include "tests/support/TempFolder.h"

namespace quillmere::data {
namespace {

using Loopback = quillmere::testing::LoopbackService;
using Answer = Loopback::Answer;

// The program's limits but a short reply: a loaded machine answers late, not never. Only a case
// that waits for a time-out shortens the limits on time.
class WebServiceOutcome : public ::testing::Test {
  protected:
    // The old limits must be read before the new ones are set, or TearDown would restore the
    // test's own values for the tests that follow.
    void SetUp() override {
        saved_ = WebService::Limits();
        WebService::SetLimits(Limits());
    }
    static WebLimits Limits() {
        WebLimits limits;
        // Sixteen bytes hold the accepted reply but not the malformed list, which is how the table
        // below provokes ReplyTooLong.
        limits.MaxReplyBytes = 16;
        return limits;
    }
    // A silent service fails within half a second.
    static WebLimits ShortLimits() {
        WebLimits limits = Limits();
        // This bounds the whole exchange, not the silence between two bytes, for which
        // StallTimeOut exists.
        limits.ExchangeTimeOut = std::chrono::milliseconds(500);
        return limits;
    }
    void TearDown() override { WebService::SetLimits(saved_); }

    Loopback service_;
    WebLimits saved_;
};

TEST_F(WebServiceOutcome, TellsHowEachExchangeEnded) {
    const quillmere::testing::RefusingAddress refusing;
    const struct {
        const char* Name;
        Answer Given;
        std::string Address;
        PostStatus Status;
        long HttpStatus;
        std::string Reply;
        // Rows that leave this out get the fixture's limits; the time-out row alone overrides
        // them. The qualified name is needed because the member has the same name as the function.
        WebLimits Limits = WebServiceOutcome::Limits();
    } cases[] = {
        {"answered", Answer::Normal, service_.Address(), PostStatus::Succeeded, 200,
         std::string(Loopback::AcceptedReply)},
        {"answered with nothing", Answer::EmptyBody, service_.Address(), PostStatus::Succeeded, 200, ""},
        {"an error status", Answer::ErrorStatus, service_.Address(), PostStatus::ErrorStatus, 500, ""},
        {"no answer in time", Answer::Delay, service_.Address(), PostStatus::TimedOut, 0, "", ShortLimits()},
        {"nobody listening", Answer::Normal, refusing.Address(), PostStatus::NotReached, 0, ""},
        {"a reply longer than the limit", Answer::MalformedList, service_.Address(), PostStatus::ReplyTooLong,
         0, ""},
        {"a reply that breaks off", Answer::CutShort, service_.Address(), PostStatus::CutShort, 200, ""},
        {"an address of another kind", Answer::Normal, "ftp://127.0.0.1/list", PostStatus::BadAddress, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set for each row, so that the half-second limit of the time-out row does not carry over
        // to the rows after it.
        WebService::SetLimits(c.Limits);
        service_.AnswerAllWith(c.Given);
        const WebForm form = c.Given == Answer::MalformedList
                                 ? WebService::BuildDownloadForm("a", "b", "list.txt")
                                 : WebForm{{"field", "value"}};
        const PostOutcome outcome = WebService::PostFormWithOutcome(c.Address, form);
        EXPECT_EQ(outcome.Status, c.Status);
        // A 0 in the table means that the HTTP status is not compared, as for exchanges that end
        // without a usable answer.
        if (c.HttpStatus != 0) {
            EXPECT_EQ(outcome.HttpStatus, c.HttpStatus);
        }
        EXPECT_EQ(outcome.Reply, c.Reply);
        // The plain post gives the same reply.
        if (c.Status != PostStatus::TimedOut) {
            // PostForm reports no status, so every failure is compared with the empty text. The
            // time-out row is left out, as it would wait for its limit a second time.
            EXPECT_EQ(WebService::PostForm(c.Address, form), c.Reply);
        }
    }
}

// Keeps what it receives, or refuses everything.
struct KeptReply : ReplyReceiver {
    bool Refuse = false;
    std::string Bytes;
    int Pieces = 0;
    bool Receive(std::string_view bytes) override {
        // Refusing happens before anything is stored, so Bytes and Pieces stay untouched, and the
        // exchange is expected to end as NotKept.
        if (Refuse) return false;
        Bytes.append(bytes);
        // Counting the calls lets a test tell a body handed over as it arrives from one delivered
        // in a single piece at the end.
        ++Pieces;
        return true;
    }
};

// A long total limit and a short stall limit: only the stall limit can end these exchanges early.
TEST_F(WebServiceOutcome, NoByteForTheStallLimitIsNoAnswerInTimeWhileATrickleGoesOn) {
    WebLimits limits = Limits();
    // The list is 35 bytes long and would end as ReplyTooLong under the fixture's limit of 16.
    limits.MaxReplyBytes = 1024;
    // Two seconds lie well above the 300 ms between trickled pieces and well below the 20 s of
    // silence, so a slow machine should not blur the two cases.
    limits.StallTimeOut = std::chrono::seconds(2);
    WebService::SetLimits(limits);
    // At four bytes a piece this makes nine pieces, and at 300 ms between them the reply takes
    // over two seconds in all. A limit that counted from the start instead of from the last byte
    // would therefore cut it off.
    service_.SetListFile("list.txt", "a slow list, sixteen bytes at least");
    const WebForm form = WebService::BuildDownloadForm("a", "b", "list.txt");
    const struct {
        const char* Name;
        Answer Given;
        std::chrono::milliseconds Delay;
        PostStatus Status;
    } cases[] = {
        {"silent for longer than the stall limit", Answer::Delay, std::chrono::seconds(20), PostStatus::TimedOut},
        {"a piece every 300 ms, longer in all than the stall limit", Answer::Trickle, std::chrono::milliseconds(300),
         PostStatus::Succeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        service_.AnswerAllWith(c.Given);
        service_.SetDelay(c.Delay);
        // Declared inside the loop, like the receiver, so that each row counts its own waits and
        // bytes.
        int waits = 0;
        KeptReply kept;
        const PostOutcome outcome =
            WebService::PostFormWithOutcome(service_.Address(), form, {&kept, [&waits] { ++waits; }});
        EXPECT_EQ(outcome.Status, c.Status);
        EXPECT_EQ(outcome.Reply, "");  // the receiver took the body
        if (c.Status == PostStatus::Succeeded) {
            EXPECT_EQ(kept.Bytes, "a slow list, sixteen bytes at least");
            EXPECT_GT(kept.Pieces, 1);
        }
        // The caller's hook ran while the exchange waited, not only once.
        EXPECT_GE(waits, 3);
    }
}

// A caller's deadline ends an exchange that its own limits would let go on (a reply that keeps
// coming), and an exchange whose deadline has passed never reaches the service.
TEST_F(WebServiceOutcome, ADeadlineEndsAnExchangeEarlierThanItsLimits) {
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    WebLimits limits = Limits();
    limits.MaxReplyBytes = 1024;
    WebService::SetLimits(limits);
    // The trickle would run for about ten seconds and never pause longer than 100 ms, so an end
    // after 700 ms can come only from the deadline.
    service_.SetListFile("list.txt", std::string(400, 'x'));  // 100 pieces: 10 s
    service_.AnswerAllWith(Answer::Trickle);
    service_.SetDelay(milliseconds(100));
    const WebForm form = WebService::BuildDownloadForm("a", "b", "list.txt");
    const struct {
        const char* Name;
        // Time from the start of the post to the deadline; a negative value puts the deadline in
        // the past.
        milliseconds Left;
        std::size_t Requests;
    } cases[] = {
        {"700 ms left", milliseconds(700), 1},
        {"nothing left", milliseconds(-1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The service keeps its requests across rows, so each row compares the growth of the list,
        // not its size.
        const std::size_t before = service_.Requests().size();
        const Clock::time_point start = Clock::now();
        // The deadline is a point on the steady clock, not a duration, so a change of the system
        // time cannot move it.
        const PostOutcome outcome = WebService::PostFormWithOutcome(service_.Address(), form, {{}, {}, start + c.Left});
        const auto took = Clock::now() - start;
        EXPECT_EQ(outcome.Status, PostStatus::TimedOut);
        // With 700 ms left the post must return within 1200 ms; with the deadline already past,
        // within 500 ms. The maximum keeps the negative value from shortening that allowance.
        EXPECT_LT(took, std::max(c.Left, milliseconds(0)) + milliseconds(500));
        // The exchange must not give up early either: at least 650 ms for the first row. For the
        // second the bound is negative and holds by itself.
        EXPECT_GE(took, c.Left - milliseconds(50));
        EXPECT_EQ(service_.Requests().size() - before, c.Requests);
    }
}

TEST_F(WebServiceOutcome, AReceiverTakesOnlyTheBodyOfASuccessfulReply) {
    WebLimits limits = Limits();
    limits.MaxReplyBytes = 1024;
    WebService::SetLimits(limits);
    service_.SetListFile("list.txt", "the list");
    const WebForm form = WebService::BuildDownloadForm("a", "b", "list.txt");
    const struct {
        const char* Name;
        Answer Given;
        // Makes the receiver turn down the body although the service answers well, which separates
        // a failure to store from a failure to fetch.
        bool Refuse;
        PostStatus Status;
        std::string Kept;
    } cases[] = {
        {"a list", Answer::Normal, false, PostStatus::Succeeded, "the list"},
        {"an error page", Answer::ErrorStatus, false, PostStatus::ErrorStatus, ""},
        {"a receiver that cannot keep it", Answer::Normal, true, PostStatus::NotKept, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        service_.AnswerAllWith(c.Given);
        KeptReply kept;
        kept.Refuse = c.Refuse;
        const PostOutcome outcome = WebService::PostFormWithOutcome(service_.Address(), form, {&kept, {}});
        EXPECT_EQ(outcome.Status, c.Status);
        // An error page leaves the receiver empty just as a refusal does; the status is what tells
        // the two apart.
        EXPECT_EQ(kept.Bytes, c.Kept);
        EXPECT_EQ(outcome.Reply, "");
    }
}

// Replies written by hand, received into a list file as the synchronisation receives them: only a
// whole, non-empty reply (Succeeded) is committed; whatever else came leaves the old file.
TEST_F(WebServiceOutcome, RepliesThatStallBreakOffOrRedirect) {
    using Scripted = quillmere::testing::ScriptedReplyService;
    using std::chrono::milliseconds;
    const quillmere::testing::TempFolder folder;
    // Long enough for the replies that come whole, short enough for the ones that must time out.
    const WebLimits limits{milliseconds(2000), milliseconds(4000), 1024, milliseconds(2000)};
    // The head stops before the blank line that ends it, so that each script can add its own
    // length or transfer header.
    const std::string okHead =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n";
    // Chunk sizes are hexadecimal: the case that sends "10" promises sixteen bytes but brings the
    // six of "cut sh", and so ends as CutShort.
    const std::string chunked = okHead + "Transfer-Encoding: chunked\r\n\r\n";
    std::vector<Scripted::Piece> aByteAtATime{{milliseconds(0), okHead + "Content-Length: 100\r\n\r\n"}};
    // One hundred bytes at 300 ms would take 30 s. Each gap is far below the stall limit of 2 s,
    // so the total limit of 4 s must end it, after about thirteen bytes.
    for (int piece = 0; piece < 100; ++piece) aByteAtATime.push_back({milliseconds(300), "x"});
    // In the last row a chunk ends after two bytes of the three-byte euro sign, and the next
    // begins with \xAC, which completes it. The later \xE2 and \x82 also join across chunks, but a
    // plain C follows them, so that sequence is truncated and becomes one U+FFFD. Cleaning each
    // chunk by itself would spoil the euro sign too.
    const struct {
        const char* Name;
        // Each piece is a wait followed by the bytes to send after it.
        std::vector<Scripted::Piece> Script;
        PostStatus Status;
        long HttpStatus;
        // What the list file must hold afterwards; "old" means that nothing was committed.
        std::string File;
    } cases[] = {
        {"silent for less than the stall limit, then the whole reply",
         {{milliseconds(600), Scripted::WholeReply("HTTP/1.1 200 OK", "the new list")}},
         PostStatus::Succeeded,
         200,
         "the new list"},
        {"half the body, silence shorter than the stall limit, then the rest",
         {{milliseconds(0), okHead + "Content-Length: 12\r\n\r\nthe ne"}, {milliseconds(600), "w list"}},
         PostStatus::Succeeded,
         200,
         "the new list"},
        {"a byte now and then for longer than the total limit", aByteAtATime, PostStatus::TimedOut, 200,
         "old"},
        {"a body shorter than its declared length",
         {{milliseconds(0), okHead + "Content-Length: 100\r\n\r\ncut short"}},
         PostStatus::CutShort,
         200,
         "old"},
        {"a chunk cut off", {{milliseconds(0), chunked + "10\r\ncut sh"}}, PostStatus::CutShort, 200, "old"},
        {"an error status whose body is a list",
         {{milliseconds(0),
           Scripted::WholeReply("HTTP/1.1 500 Internal Server Error", "h\nh\n0;A00001;n;t;4;e;k;s\n")}},
         PostStatus::ErrorStatus,
         500,
         "old"},
        {"an empty chunked body",
         {{milliseconds(0), chunked + "0\r\n\r\n"}},
         PostStatus::Succeeded,
         200,
         "old"},
        {"a redirect, not followed",
         {{milliseconds(0),
           Scripted::WholeReply("HTTP/1.1 302 Found", "", "Location: http://127.0.0.1:1/list\r\n")}},
         PostStatus::ErrorStatus,
         302,
         "old"},
        {"characters split across chunks that come apart",
         {{milliseconds(0), chunked + "3\r\nA\xE2\x82\r\n"},
          {milliseconds(100),
           "3\r\n\xAC"
           "B\xE2\r\n"},
          {milliseconds(100),
           "2\r\n\x82"
           "C\r\n0\r\n\r\n"}},
         PostStatus::Succeeded,
         200,
         "A\u20ACB\uFFFD"
         "C"},
    };
    WebService::SetLimits(limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Scripted service(c.Script);
        // Every row starts from the old text again, or a list committed by an earlier row could
        // pass for this row's result.
        DocumentFiles::WriteText("lists", "list.txt", "old");
        ReplyFile file("lists", "list.txt");
        const PostOutcome outcome = WebService::PostFormWithOutcome(
            service.Address(), WebService::BuildDownloadForm("a", "b", "list.txt"), {&file, {}});
        EXPECT_EQ(outcome.Status, c.Status);
        // Compared in every row, even for a time-out or a broken body: there the status line had
        // already arrived, so 200 is known although the exchange failed.
        EXPECT_EQ(outcome.HttpStatus, c.HttpStatus);
        // An error reply's body never reaches the receiver; an empty body is no new list.
        if (outcome.Status == PostStatus::ErrorStatus) {
            EXPECT_TRUE(file.Empty());
        }
        // Success alone is not enough to commit: the empty chunked body succeeds with status 200,
        // and committing it would replace the old list with nothing.
        if (outcome.Status == PostStatus::Succeeded && !file.Empty()) {
            EXPECT_TRUE(file.Commit());
        }
        EXPECT_EQ(DocumentFiles::ReadText("lists", "list.txt"), c.File);
    }
}

}  // namespace
}  // namespace quillmere::data
