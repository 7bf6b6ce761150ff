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

}  // namespace
}  // namespace quillmere::data
