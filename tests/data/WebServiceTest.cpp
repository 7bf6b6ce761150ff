/*
 * Checks how WebService builds its upload and download forms, encodes them on the wire and turns
 * replies into text. The form tests compare field lists without sending anything; the others post
 * to a local address and look at both the returned text and the requests the service recorded.
 * Failures of a plain post show as the empty text and never as an exception. Clock and limits are
 * shared by the whole process, so each test that changes them puts them back.
 */
#include "data/WebService.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/TextFormats.h"
#include "tests/support/LoopbackService.h"
#include "tests/support/RefusingAddress.h"

namespace quillmere::data {
namespace {

using ::testing::ElementsAre;
using Loopback = quillmere::testing::LoopbackService;
using Answer = Loopback::Answer;

// Uses the service's own format, so the tests pin which values enter the tag and in what order,
// not its wording. The format is passed as a run-time string, so a mismatch with the arguments
// would throw instead of failing to compile.
std::string Tag(const std::string& timestamp, const std::string& mark) {
    return fmt::format(fmt::runtime(WebService::RequestTagFormat), timestamp, mark);
}

TEST(WebServiceForms, UploadFormHoldsTheFourFieldsInOrderWithTheRequestTag) {
    TextFormats::SetClockForTesting([] { return mapping::DateTime(2024, 2, 29, 7, 5, 9, 640); });
    const WebForm form = WebService::BuildUploadForm("first value", std::string(), "mark M");
    // The form already holds its stamp, so the real clock can return before the checks; the 640 ms
    // of the fixed time must not appear in it.
    TextFormats::SetClockForTesting({});

    EXPECT_THAT(form, ElementsAre(FormField{std::string(WebService::FirstValueField), "first value"},
                                  FormField{std::string(WebService::SecondValueField), ""},
                                  FormField{std::string(WebService::SubjectField), Tag("20240229070509", "mark M")},
                                  FormField{std::string(WebService::ActionField), std::string(WebService::UploadAction)}));
}

TEST(WebServiceForms, DownloadFormHoldsTheListNameFirstAndMissingValuesAsEmptyTexts) {
    const WebForm form = WebService::BuildDownloadForm(std::nullopt, "b", "list.txt");
    EXPECT_THAT(form, ElementsAre(FormField{std::string(WebService::SubjectField), "list.txt"},
                                  FormField{std::string(WebService::ActionField), std::string(WebService::DownloadAction)},
                                  FormField{std::string(WebService::FirstValueField), ""},
                                  FormField{std::string(WebService::SecondValueField), "b"}));
    // A missing value still takes its place in the form as an empty field, so the number and order
    // of fields stay the same.
    EXPECT_EQ(WebService::BuildUploadForm(std::nullopt, std::nullopt, std::nullopt)[0].Value, "");
}

// Every post here goes to a loopback service, with the limits the program has: a loaded machine
// answers late, not never. Only a case that waits for a time-out shortens them.
class WebServicePost : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = WebService::Limits();
        WebService::SetLimits(WebLimits{});
    }
    void TearDown() override { WebService::SetLimits(saved_); }

    std::string Post(const WebForm& form) { return WebService::PostForm(service_.Address(), form); }
    std::string RequestList(const std::string& name) {
        return Post(WebService::BuildDownloadForm("a", "b", name));
    }

    Loopback service_;
    WebLimits saved_;
};

TEST_F(WebServicePost, FieldsArriveInOrderWithTheirValuesIntact) {
    const WebForm form{
        {"plain", "value"},
        {"spaces", "  two  spaces "},
        {"separators", "a&b=c+d%20e;f?g#h"},
        {"non-ascii", "Grüße, 日本, 😀"},
        {"empty", ""},
        {"line breaks", "one\r\ntwo\tthree\\"},
        {"plain", "repeated name"},
    };
    EXPECT_EQ(Post(form), Loopback::AcceptedReply);

    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].ContentType, "application/x-www-form-urlencoded");
    // A list of pairs, not a map, because order counts and the name "plain" occurs twice.
    std::vector<std::pair<std::string, std::string>> expected;
    for (const FormField& field : form) expected.emplace_back(field.Name, field.Value);
    EXPECT_EQ(requests[0].Fields, expected);
}

TEST_F(WebServicePost, BodyIsFormUrlEncodedUtf8) {
    Post({{"k y", "a b&c=d+é*-._~"}, {"n", ""}});
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A space becomes +, so a real plus must become %2B to stay distinct. The two UTF-8 bytes of é
    // are escaped one by one as %C3%A9. The marks * - . _ stay as they are, but ~ becomes %7E,
    // unlike in ordinary URL escaping.
    EXPECT_EQ(requests[0].Body, "k+y=a+b%26c%3Dd%2B%C3%A9*-._%7E&n=");
}

TEST_F(WebServicePost, ReplyIsDecodedAsUtf8) {
    service_.SetListFile("lists.txt", "Zeile 1: Äpfel\nZeile 2: 😀\n");
    EXPECT_EQ(RequestList("lists.txt"), "Zeile 1: Äpfel\nZeile 2: 😀\n");

    service_.AnswerAllWith(Answer::InvalidUtf8);
    EXPECT_EQ(RequestList("lists.txt"), Loopback::InvalidUtf8Decoded);
}

TEST_F(WebServicePost, FailuresGiveTheEmptyTextWithoutRaising) {
    service_.SetListFile("lists.txt", "content");
    WebLimits shortStall;
    // Short enough to keep the test quick; the other rows use the default limits so that a slow
    // machine cannot turn them into time-outs.
    shortStall.StallTimeOut = std::chrono::milliseconds(300);
    const struct {
        const char* what;
        Answer answer;
        WebLimits limits;
    } answers[] = {
        {"error status", Answer::ErrorStatus, WebLimits{}},
        {"empty body", Answer::EmptyBody, WebLimits{}},
        {"delay past the time-out", Answer::Delay, shortStall},
    };
    for (const auto& c : answers) {
        SCOPED_TRACE(c.what);
        WebService::SetLimits(c.limits);
        service_.AnswerAllWith(c.answer);
        // A starting text that differs from the expected one, so an empty reply must come from the
        // call itself.
        std::string reply = "not called";
        EXPECT_NO_THROW(reply = RequestList("lists.txt"));
        EXPECT_EQ(reply, "");
    }
    // One request for each row: the failures happened after the service was reached, and none was
    // tried again.
    EXPECT_EQ(service_.Requests().size(), 3u);
}

TEST(WebServiceAddress, UnusableAddressesGiveTheEmptyText) {
    const quillmere::testing::RefusingAddress refusing;
    const WebLimits saved = WebService::Limits();
    WebService::SetLimits(WebLimits{});
    const WebForm form = WebService::BuildDownloadForm("a", "b", "hostname");
    // In turn: a port that refuses, a text that is no address, an empty one, a file scheme that
    // must not read the local file, and a port above the highest possible, 65535.
    for (const std::string& address : {refusing.Address(), std::string("not an address"), std::string(),
                                      std::string("file:///etc/hostname"), std::string("http://127.0.0.1:99999/")}) {
        SCOPED_TRACE(address);
        std::string reply = "not called";
        EXPECT_NO_THROW(reply = WebService::PostForm(address, form));
        EXPECT_EQ(reply, "");
    }
    // This test has no fixture, so it restores the limits itself.
    WebService::SetLimits(saved);
}

TEST_F(WebServicePost, ReplyLongerThanTheLimitGivesTheEmptyText) {
    WebLimits limits;
    limits.MaxReplyBytes = 1024;
    WebService::SetLimits(limits);
    service_.SetListFile("exact.txt", std::string(1024, 'x'));
    service_.SetListFile("over.txt", std::string(1025, 'x'));
    // The limit is inclusive: 1024 bytes pass whole, and one more gives the empty text, not a
    // shortened list.
    EXPECT_EQ(RequestList("exact.txt"), std::string(1024, 'x'));
    EXPECT_EQ(RequestList("over.txt"), "");
}

TEST_F(WebServicePost, AsyncPostKeepsTheLastReplyAndIgnoresFailures) {
    // Waiting for the result makes sure the exchange is over before the last reply is read.
    WebService::PostTextAsync(service_.Address(), "ignored", "Grüße").get();
    EXPECT_EQ(WebService::LastAsyncReply(), Loopback::AcceptedReply);
    service_.AnswerAllWith(Answer::ErrorStatus);
    WebService::PostTextAsync(service_.Address(), "ignored", "second").get();
    // The failed post leaves the earlier reply in place instead of clearing it.
    EXPECT_EQ(WebService::LastAsyncReply(), Loopback::AcceptedReply);

    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].ContentType, "text/plain; charset=utf-8");
    // The text travels as the raw body, without form encoding.
    EXPECT_EQ(requests[0].Body, "Grüße");
}

}  // namespace
}  // namespace quillmere::data
