#include "data/WebService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/LoopbackService.h"

namespace quillmere::data {
namespace {

using Loopback = quillmere::testing::LoopbackService;
using Answer = Loopback::Answer;

// Short limits: a stalled exchange ends within half a second.
class WebServiceOutcome : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = WebService::Limits();
        WebService::SetLimits({std::chrono::milliseconds(500), std::chrono::milliseconds(500), 16});
    }
    void TearDown() override { WebService::SetLimits(saved_); }

    Loopback service_;
    WebLimits saved_;
};

TEST_F(WebServiceOutcome, TellsHowEachExchangeEnded) {
    std::string closedPort;
    {
        const Loopback gone;
        closedPort = gone.Address();
    }
    const struct {
        const char* Name;
        Answer Given;
        std::string Address;
        PostStatus Status;
        long HttpStatus;
        std::string Reply;
    } cases[] = {
        {"answered", Answer::Normal, service_.Address(), PostStatus::Succeeded, 200,
         std::string(Loopback::AcceptedReply)},
        {"answered with nothing", Answer::EmptyBody, service_.Address(), PostStatus::Succeeded, 200, ""},
        {"an error status", Answer::ErrorStatus, service_.Address(), PostStatus::ErrorStatus, 500, ""},
        {"no answer in time", Answer::Delay, service_.Address(), PostStatus::TimedOut, 0, ""},
        {"nobody listening", Answer::Normal, closedPort, PostStatus::NotReached, 0, ""},
        {"a reply longer than the limit", Answer::MalformedList, service_.Address(), PostStatus::ReplyTooLong,
         0, ""},
        {"an address of another kind", Answer::Normal, "ftp://127.0.0.1/list", PostStatus::BadAddress, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        service_.AnswerAllWith(c.Given);
        const WebForm form = c.Given == Answer::MalformedList
                                 ? WebService::BuildDownloadForm("a", "b", "list.txt")
                                 : WebForm{{"field", "value"}};
        const PostOutcome outcome = WebService::PostFormWithOutcome(c.Address, form);
        EXPECT_EQ(outcome.Status, c.Status);
        if (c.HttpStatus != 0) {
            EXPECT_EQ(outcome.HttpStatus, c.HttpStatus);
        }
        EXPECT_EQ(outcome.Reply, c.Reply);
        // The plain post gives the same reply.
        if (c.Status != PostStatus::TimedOut) {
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
        if (Refuse) return false;
        Bytes.append(bytes);
        ++Pieces;
        return true;
    }
};

// A long total limit and a short stall limit: only the stall limit can end these exchanges early.
TEST_F(WebServiceOutcome, NoByteForTheStallLimitIsNoAnswerInTimeWhileATrickleGoesOn) {
    WebService::SetLimits({std::chrono::seconds(2), std::chrono::seconds(30), 1024, std::chrono::milliseconds(300)});
    service_.SetListFile("list.txt", "a slow list, sixteen bytes at least");
    const WebForm form = WebService::BuildDownloadForm("a", "b", "list.txt");
    const struct {
        const char* Name;
        Answer Given;
        std::chrono::milliseconds Delay;
        PostStatus Status;
    } cases[] = {
        {"silent for longer than the stall limit", Answer::Delay, std::chrono::seconds(20), PostStatus::TimedOut},
        {"a piece every 100 ms, longer in all than the stall limit", Answer::Trickle, std::chrono::milliseconds(100),
         PostStatus::Succeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        service_.AnswerAllWith(c.Given);
        service_.SetDelay(c.Delay);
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

TEST_F(WebServiceOutcome, AReceiverTakesOnlyTheBodyOfASuccessfulReply) {
    WebService::SetLimits({std::chrono::seconds(2), std::chrono::seconds(2), 1024});
    service_.SetListFile("list.txt", "the list");
    const WebForm form = WebService::BuildDownloadForm("a", "b", "list.txt");
    const struct {
        const char* Name;
        Answer Given;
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
        EXPECT_EQ(kept.Bytes, c.Kept);
        EXPECT_EQ(outcome.Reply, "");
    }
}

}  // namespace
}  // namespace quillmere::data
