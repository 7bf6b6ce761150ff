#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmere::testing {

// One request as the loopback service received it.
struct RecordedRequest {
    std::string Method;
    std::string Path;
    std::string ContentType;
    std::string Body;                                         // raw, as it came over the wire
    std::vector<std::pair<std::string, std::string>> Fields;  // the decoded form fields, in order
    // For an upload: whether its length field equals the UTF-16 length of its text field.
    std::optional<bool> LengthMatches;

    // The value of the first field of that name; nothing when the request has no such field.
    std::optional<std::string> Field(std::string_view name) const;
    std::vector<std::string> FieldNames() const;
};

// A stand-in for the synchronisation web service, listening on 127.0.0.1 on a free port.
//
// It speaks the service's side of the agreement: a form post with the upload action is an upload,
// one with the download action asks for the list file named in the subject field. It records every
// request and never opens a connection of its own.
class LoopbackService {
public:
    enum class Kind { Upload, ListRequest, Other };

    enum class Answer {
        Normal,         // list request: the list file of that name, or an empty body; others: AcceptedReply
        ErrorStatus,    // status 500 with a non-empty body
        EmptyBody,      // status 200 with a body of zero bytes
        Delay,          // waits for the delay (or until the service stops), then answers normally
        InvalidUtf8,    // status 200 with InvalidUtf8Body
        MalformedList,  // list requests get MalformedListBody; other requests are answered normally
        Trickle,        // answers normally at once, but sends the body TricklePieceBytes at a time with
                        // the delay before each piece (until the service stops)
        CutShort,       // announces the length of the normal answer, sends its first half and closes
    };

    static constexpr std::size_t TricklePieceBytes = 4;

    static constexpr std::string_view AcceptedReply = "OK";
    // Bytes that are not UTF-8: a stray continuation byte, a truncated sequence, a byte never used.
    static constexpr std::string_view InvalidUtf8Body = "A\x80" "B\xE2\x82" "C\xFF";
    // What a UTF-8 decoder makes of InvalidUtf8Body.
    static constexpr std::string_view InvalidUtf8Decoded = "A\xEF\xBF\xBD" "B\xEF\xBF\xBD" "C\xEF\xBF\xBD";
    // Neither a catalogue list (its row has too few fields) nor a lookup list (it has no end line).
    static constexpr std::string_view MalformedListBody = "list\nlist\nrow;with;too;few;fields\nmore\nmore\n";

    LoopbackService();  // throws when it cannot listen
    ~LoopbackService();  // stops within a bounded time, even while a delayed answer waits
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    // http://127.0.0.1:<port>/exchange
    std::string Address() const;
    int Port() const;

    // How requests of a kind are answered from now on (Normal at start).
    void AnswerWith(Kind kind, Answer answer);
    void AnswerAllWith(Answer answer);
    void SetDelay(std::chrono::milliseconds delay);  // 3 s at start
    // The content served for a list request naming that file.
    void SetListFile(std::string name, std::string content);
    // Runs on the service's own thread as each request arrives, before it is answered: what the
    // client shows while it waits can be looked at from there (with thread-safe reads only).
    void SetRequestObserver(std::function<void()> observer);

    std::vector<RecordedRequest> Requests() const;
    static Kind KindOf(const RecordedRequest& request);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillmere::testing
