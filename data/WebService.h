#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::data {

// One name/value pair of a form.
struct FormField {
    std::string Name;
    std::string Value;

    bool operator==(const FormField&) const = default;
};

// A form: name/value pairs, posted in this order.
using WebForm = std::vector<FormField>;

// How long an exchange may take and how much it may bring back. The defaults keep a stalled or
// misbehaving service from freezing the application; tests shorten them.
struct WebLimits {
    std::chrono::milliseconds ConnectTimeOut{10'000};
    std::chrono::milliseconds ExchangeTimeOut{60'000};  // the whole exchange, connection included
    std::size_t MaxReplyBytes = std::size_t{64} << 20;  // a longer reply counts as a failure
    // An exchange in which no byte goes either way for this long has no answer in time; a slow
    // reply that keeps coming goes on (up to ExchangeTimeOut).
    std::chrono::milliseconds StallTimeOut{15'000};
    // The exchanges that a caller runs as one task (a synchronisation's three) together: each gets
    // what is left of it (ExchangeHooks::Deadline), so that a service that keeps every exchange
    // alive to its own limit cannot hold the caller for several times that.
    std::chrono::milliseconds RunTimeOut{60'000};
};

// How a form post ended.
enum class PostStatus {
    Succeeded,               // the service answered with a 2xx status
    NotReached,              // no connection: the host is unknown or nothing answers at the address
    TimedOut,                // the exchange took longer than the limits (or the deadline) allow
    CutShort,                // the reply broke off before its end: less came than it announced
    ErrorStatus,             // the service answered with a status other than 2xx
    ReplyTooLong,            // the reply was longer than the limit
    SecureConnectionFailed,  // TLS failed (a certificate that does not check out, for example)
    BadAddress,              // the address is not an http or https address
    NotKept,                 // the caller's ReplyReceiver refused the reply (it could not keep it)
    GivenUp,                 // the caller gave the exchange up while it went on (ExchangeHooks::GivenUp)
    Failed,                  // any other failure
};

// A form post's reply and how the exchange ended.
struct PostOutcome {
    std::string Reply;  // decoded as UTF-8; the empty text unless Status is Succeeded
    PostStatus Status = PostStatus::Failed;
    long HttpStatus = 0;  // the status the service answered with; 0 when it did not answer
};

// Takes a reply's bytes as they arrive, so that a long reply need not be held whole.
class ReplyReceiver {
public:
    virtual ~ReplyReceiver() = default;
    // The next bytes of the reply, as they came (not decoded). False refuses them, which ends the
    // exchange as NotKept.
    virtual bool Receive(std::string_view bytes) = 0;
};

// What a caller may add to one exchange.
struct ExchangeHooks {
    // Takes the body of a 2xx reply instead of PostOutcome::Reply, which then stays empty. It may
    // have taken a part of a reply whose exchange failed later; only Succeeded means it has all.
    ReplyReceiver* Receiver = nullptr;
    // Runs on the calling thread about every WaitingInterval while the exchange goes on (to keep a
    // window painted, say). Whatever it throws is dropped.
    std::function<void()> WhileWaiting;
    // When set, the exchange ends as TimedOut by then at the latest, however long the limits; one
    // whose deadline has passed is not started.
    std::optional<std::chrono::steady_clock::time_point> Deadline;
    // Asked on the calling thread about every WaitingInterval while the exchange goes on: once it
    // says yes, the exchange ends at once as GivenUp. Whatever it throws counts as no.
    std::function<bool()> GivenUp;
};

// The client of the one web service: builds its two forms and posts them.
//
// Every exchange uses a fresh connection, follows no redirect, accepts only http and https and
// checks TLS certificates. Nothing here logs a form, a setting's value or the device identifier.
class WebService {
public:
    // Form names and fixed values, agreed with the service.
    static constexpr std::string_view FirstValueField = "setting1";
    static constexpr std::string_view SecondValueField = "setting2";
    static constexpr std::string_view SubjectField = "subject";
    static constexpr std::string_view ActionField = "action";
    static constexpr std::string_view TextField = "text";
    static constexpr std::string_view LengthField = "length";
    static constexpr std::string_view UploadAction = "upload";
    static constexpr std::string_view DownloadAction = "download";
    // The upload's request tag: {0} the 14-digit time stamp of the moment the form is built, {1} the
    // upload mark.
    static constexpr std::string_view RequestTagFormat = "{0}-{1}";

    // The address every form is posted to; starts as the built-in address.
    static std::string SyncAddress();
    // Points the client at another service (tests use a loopback service).
    static void SetSyncAddress(std::string address);

    static WebLimits Limits();
    static void SetLimits(const WebLimits& limits);

    // The first four fields of the upload form: first value, second value, the request tag made from
    // the current time stamp and the upload mark, and the upload action. The caller appends the text
    // block and its length. A missing value is sent as the empty text.
    static WebForm BuildUploadForm(const std::optional<std::string>& firstValue,
                                   const std::optional<std::string>& secondValue,
                                   const std::optional<std::string>& uploadMark);

    // A request for a list file: its name, the download action, first value, second value.
    static WebForm BuildDownloadForm(const std::optional<std::string>& firstValue,
                                     const std::optional<std::string>& secondValue,
                                     const std::optional<std::string>& listFileName);

    // Posts the form (application/x-www-form-urlencoded, UTF-8) and waits for the reply, decoded as
    // UTF-8 (ill-formed bytes become U+FFFD). Never throws: a failed exchange, a status other than
    // 2xx, a time-out and a reply longer than the limit all give the empty text, which the caller
    // cannot tell from an empty reply.
    static std::string PostForm(const std::string& address, const WebForm& form);
    // The same post, telling also how it ended, so that a caller can tell the user. Never throws.
    static PostOutcome PostFormWithOutcome(const std::string& address, const WebForm& form,
                                           const ExchangeHooks& hooks = {});

    // How often ExchangeHooks::WhileWaiting runs while an exchange goes on.
    static constexpr std::chrono::milliseconds WaitingInterval{50};

    // Posts body as UTF-8 plain text on a thread of its own and keeps the reply in LastAsyncReply;
    // a failure leaves LastAsyncReply as it was. The future never carries a failure.
    static std::future<void> PostTextAsync(std::string address, std::string ignored, std::string body);

    // The reply of the last successful PostTextAsync exchange.
    static std::string LastAsyncReply();
};

}  // namespace quillmere::data
