/*
 * Runs an HTTP server on a thread of its own and answers form posts in the way a test selects,
 * such as with an error status, a delay or a body cut short. A POST is decoded into a record and
 * sorted by its action field; then the observer runs, the record is stored and the answer set for
 * its kind is given. The setters, the handler and the slow bodies share one state under a single
 * mutex, which is released while the observer runs or a delay passes. Stopping wakes those waits
 * first, then ends the server and joins its thread.
 */
#include "tests/support/LoopbackService.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillmere::testing {
namespace {

// The service's side of the agreement on form names and actions.
constexpr std::string_view ActionField = "action";
constexpr std::string_view SubjectField = "subject";
constexpr std::string_view TextField = "text";
constexpr std::string_view LengthField = "length";
constexpr std::string_view UploadAction = "upload";
constexpr std::string_view DownloadAction = "download";

constexpr auto StartWait = std::chrono::seconds(10);

// Gives -1 for anything but a hex digit, which DecodeComponent uses to tell a real escape from a
// plain percent sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes form encoding: "a%20b+c" becomes "a b c". An incomplete or non-hex escape such as "%4" or
// "%zz" is kept as it stands.
std::string DecodeComponent(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // One escape gives one byte, so "%C3" gives 12 * 16 + 3 = 195, and a character of
            // several bytes is put together from consecutive escapes.
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Splits before decoding, so an escaped "&" or "=" stays inside its value. "a=1&b" gives a with
// "1" and b with an empty value; duplicates are kept, and an empty body gives no fields.
std::vector<std::pair<std::string, std::string>> ParseForm(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> fields;
    while (!body.empty()) {
        const std::size_t end = body.find('&');
        const std::string_view pair = body.substr(0, end);
        const std::size_t equals = pair.find('=');
        fields.emplace_back(DecodeComponent(pair.substr(0, equals)),
                            equals == std::string_view::npos ? std::string() : DecodeComponent(pair.substr(equals + 1)));
        if (end == std::string_view::npos) break;
        body.remove_prefix(end + 1);
    }
    return fields;
}

// UTF-16 code units of a UTF-8 text; a byte that does not start a well-formed sequence counts one.
std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A length of 0 marks a continuation byte (0x80 to 0xBF), which cannot start a sequence.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        bool wellFormed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            wellFormed = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        // Only the lead byte is skipped, so the bytes after it are judged afresh: E2 82 followed
        // by "C" counts 1 + 1 + 1.
        if (!wellFormed) {
            units += 1;
            i += 1;
            continue;
        }
        // A four-byte sequence stands for a character beyond U+FFFF, which UTF-16 writes as a
        // surrogate pair.
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

}  // namespace

std::optional<std::string> RecordedRequest::Field(std::string_view name) const {
    for (const auto& [fieldName, value] : Fields) {
        if (fieldName == name) return value;
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::FieldNames() const {
    std::vector<std::string> names;
    for (const auto& field : Fields) names.push_back(field.first);
    return names;
}

// Lock guards the members from Stopped to Observer, which the test's thread and the server's
// threads both use. Port is written before the listener thread starts and only read afterwards.
struct LoopbackService::Impl {
    httplib::Server Server;
    std::thread Listener;
    // Set by the listener thread and read by Stop without the lock, hence atomic.
    std::atomic<bool> ListenerDone{false};
    int Port = -1;

    mutable std::mutex Lock;
    std::condition_variable Stopping;  // wakes delayed answers when the service stops
    bool Stopped = false;
    // A kind with no entry is answered normally.
    std::map<Kind, Answer> Answers;
    std::chrono::milliseconds Delay{3000};
    std::map<std::string, std::string> ListFiles;
    std::vector<RecordedRequest> Requests;
    std::function<void()> Observer;

    void Handle(const httplib::Request& request, httplib::Response& response);
    void Stop();
};

// Without an action field the optional is empty and equals neither action, so the request is
// Other; so is any post whose content type is not a form, as its fields are never decoded.
LoopbackService::Kind LoopbackService::KindOf(const RecordedRequest& request) {
    const std::optional<std::string> action = request.Field(ActionField);
    if (action == UploadAction) return Kind::Upload;
    if (action == DownloadAction) return Kind::ListRequest;
    return Kind::Other;
}

void LoopbackService::Impl::Handle(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest record;
    record.Method = request.method;
    record.Path = request.path;
    record.ContentType = request.get_header_value("Content-Type");
    record.Body = request.body;
    // Only the start is compared, so a charset parameter after the type does no harm.
    if (record.ContentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
        record.Fields = ParseForm(record.Body);
    }
    const Kind kind = KindOf(record);
    if (kind == Kind::Upload) {
        const std::optional<std::string> text = record.Field(TextField);
        const std::optional<std::string> length = record.Field(LengthField);
        // An upload that lacks either field gets false rather than an unset value; other kinds
        // leave it unset.
        record.LengthMatches = text && length && *length == std::to_string(Utf16Length(*text));
    }
    // Read before the record is moved into Requests below.
    const std::string listName = record.Field(SubjectField).value_or(std::string());

    std::function<void()> observer;
    {
        // The observer is copied under the lock but called without it, so it may call the
        // service's own methods without a deadlock. The current request is not in Requests yet at
        // that point.
        const std::lock_guard lock(Lock);
        observer = Observer;
    }
    if (observer) observer();

    std::unique_lock lock(Lock);
    Requests.push_back(std::move(record));
    // The answer is fixed here, so a change made while this request is being delayed affects later
    // requests only.
    const Answer answer = Answers.count(kind) ? Answers.at(kind) : Answer::Normal;
    const std::chrono::milliseconds delay = Delay;
    if (answer == Answer::Delay) {
        // The wait gives up the lock, so setters and other requests go on meanwhile; Stopped ends
        // it early.
        Stopping.wait_for(lock, Delay, [this] { return Stopped; });
    }
    // Looked up after the delay, so a list file set during the wait is still served. An unknown
    // name gives an empty body.
    const auto file = ListFiles.find(listName);
    const std::string listContent = file == ListFiles.end() ? std::string() : file->second;
    lock.unlock();

    const char* const textType = "text/plain; charset=utf-8";
    switch (answer) {
        case Answer::ErrorStatus:
            response.status = 500;
            response.set_content("the service failed", textType);
            return;
        case Answer::EmptyBody:
            response.status = 200;
            response.set_content(std::string(), textType);
            return;
        case Answer::InvalidUtf8:
            response.status = 200;
            response.set_content(std::string(InvalidUtf8Body), textType);
            return;
        case Answer::MalformedList:
            if (kind == Kind::ListRequest) {
                response.status = 200;
                response.set_content(std::string(MalformedListBody), textType);
                return;
            }
            // Requests other than list requests go on to the normal answer below.
            break;
        case Answer::Trickle: {
            std::string body = kind == Kind::ListRequest ? listContent : std::string(AcceptedReply);
            response.status = 200;
            // The provider is called after Handle has returned, so it owns its body and its copy
            // of the delay. A 10-byte list goes out as 4, 4 and 2 bytes, with the delay before
            // each piece.
            response.set_chunked_content_provider(
                textType, [this, body = std::move(body), delay](std::size_t offset, httplib::DataSink& sink) {
                    std::unique_lock wait(Lock);
                    if (Stopping.wait_for(wait, delay, [this] { return Stopped; })) return false;
                    // Writing to a slow client must not hold the lock.
                    wait.unlock();
                    const std::size_t piece = std::min(TricklePieceBytes, body.size() - offset);
                    if (piece > 0 && !sink.write(body.data() + offset, piece)) return false;
                    // An empty body has a piece of 0 bytes and is done on the first call.
                    if (offset + piece == body.size()) sink.done();
                    return true;
                });
            return;
        }
        case Answer::CutShort: {
            std::string body = kind == Kind::ListRequest ? listContent : std::string(AcceptedReply);
            const std::size_t length = body.size();
            response.status = 200;
            // The full length is announced but only half is sent: for "OK" the header says 2 and
            // one byte follows. Returning false then makes the server drop the connection.
            response.set_content_provider(
                length, textType,
                [body = std::move(body)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    const std::size_t half = body.size() / 2;
                    if (offset < half && !sink.write(body.data() + offset, half - offset)) return false;
                    return false;  // the connection closes with the rest never sent
                });
            return;
        }
        case Answer::Normal:
        case Answer::Delay:
            break;
    }
    switch (kind) {
        case Kind::Upload:
        case Kind::Other:
            response.status = 200;
            response.set_content(std::string(AcceptedReply), textType);
            break;
        case Kind::ListRequest:
            response.status = 200;
            response.set_content(listContent, textType);
            break;
    }
}

void LoopbackService::Impl::Stop() {
    {
        // Setting the flag under the lock keeps a waiter from missing the wake-up between its
        // check and its sleep.
        const std::lock_guard lock(Lock);
        Stopped = true;
    }
    Stopping.notify_all();
    // Nothing to join when the thread never started or an earlier call has already joined it.
    if (!Listener.joinable()) return;
    // stop() only takes effect once the listener runs; the constructor waited for that, so this
    // loop ends at once unless the listener never got going.
    while (!Server.is_running() && !ListenerDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Server.stop();
    Listener.join();
}

LoopbackService::LoopbackService() : impl_(std::make_unique<Impl>()) {
    // A delayed answer may be written after the client gave up; that must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    // Clients honour proxy settings of the environment; loopback traffic must never go through one.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);

    // One request per connection, so no idle kept-alive connection is left to hold up the stop.
    impl_->Server.set_keep_alive_max_count(1);
    impl_->Server.Post(".*", [impl = impl_.get()](const httplib::Request& request, httplib::Response& response) {
        impl->Handle(request, response);
    });
    // Binding before the thread starts makes the port known to Address and lets a failure throw
    // while there is no thread to join.
    impl_->Port = impl_->Server.bind_to_any_port("127.0.0.1");
    if (impl_->Port <= 0) throw std::runtime_error("the loopback service cannot bind a port");
    impl_->Listener = std::thread([impl = impl_.get()] {
        impl->Server.listen_after_bind();
        // Reached also when listening fails, so that Stop does not wait forever for a server that
        // never runs.
        impl->ListenerDone = true;
    });

    const auto deadline = std::chrono::steady_clock::now() + StartWait;
    while (!impl_->Server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!impl_->Server.is_running()) {
        // The destructor does not run when a constructor throws, and destroying a thread that is
        // still joinable would end the process.
        impl_->Stop();
        throw std::runtime_error("the loopback service did not start");
    }
}

LoopbackService::~LoopbackService() { impl_->Stop(); }

std::string LoopbackService::Address() const {
    // The path is a fixed choice; the handler accepts a POST on any path.
    return "http://127.0.0.1:" + std::to_string(impl_->Port) + "/exchange";
}

int LoopbackService::Port() const { return impl_->Port; }

void LoopbackService::AnswerWith(Kind kind, Answer answer) {
    const std::lock_guard lock(impl_->Lock);
    impl_->Answers[kind] = answer;
}

void LoopbackService::AnswerAllWith(Answer answer) {
    const std::lock_guard lock(impl_->Lock);
    // All kinds change under one lock, so no request sees a half-made change.
    for (const Kind kind : {Kind::Upload, Kind::ListRequest, Kind::Other}) impl_->Answers[kind] = answer;
}

void LoopbackService::SetDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(impl_->Lock);
    // A trickled body already under way keeps the delay it started with.
    impl_->Delay = delay;
}

void LoopbackService::SetListFile(std::string name, std::string content) {
    const std::lock_guard lock(impl_->Lock);
    impl_->ListFiles[std::move(name)] = std::move(content);
}

void LoopbackService::SetRequestObserver(std::function<void()> observer) {
    const std::lock_guard lock(impl_->Lock);
    impl_->Observer = std::move(observer);
}

std::vector<RecordedRequest> LoopbackService::Requests() const {
    // The caller gets a copy, which stays steady while more requests arrive.
    const std::lock_guard lock(impl_->Lock);
    return impl_->Requests;
}

}  // namespace quillmere::testing
