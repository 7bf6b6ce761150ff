#include "data/WebService.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "data/TextFormats.h"
#include "data/Utf8Text.h"

#ifndef QUILLMERE_SYNC_ADDRESS
#error "QUILLMERE_SYNC_ADDRESS must name the built-in service address"
#endif

namespace quillmere::data {
namespace {

// The class's static state, written by the tests' set-up and by PostTextAsync's thread.
struct ServiceState {
    std::mutex Lock;
    std::string SyncAddress = QUILLMERE_SYNC_ADDRESS;
    WebLimits Limits;
    std::string LastAsyncReply;
};

ServiceState& State() {
    static ServiceState state;
    return state;
}

// libcurl's global set-up must happen once, before any handle, and be undone at exit.
class CurlLibrary {
public:
    CurlLibrary() : ready_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
    ~CurlLibrary() {
        if (ready_) curl_global_cleanup();
    }
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;
    bool Ready() const { return ready_; }

private:
    bool ready_;
};

bool CurlReady() {
    static const CurlLibrary library;
    return library.Ready();
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Takes the reply body: counts it against the limit and keeps the body of a 2xx reply, in memory or
// through the caller's receiver. Refusing a write makes libcurl abort the transfer.
struct ReplySink {
    CURL* Handle = nullptr;
    std::size_t Limit = 0;
    ReplyReceiver* Receiver = nullptr;
    std::string Bytes;
    std::size_t Taken = 0;
    bool Started = false;
    bool Keeping = false;  // a 2xx reply: its body is kept
    bool TooLong = false;
    bool Refused = false;

    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
        auto& sink = *static_cast<ReplySink*>(user);
        const std::size_t length = size * count;
        if (length > sink.Limit - sink.Taken) {
            sink.TooLong = true;
            return 0;
        }
        sink.Taken += length;
        if (!sink.Started) sink.Start();
        if (!sink.Keeping) return length;  // an error page: only its status counts
        if (sink.Receiver != nullptr) {
            if (sink.Receiver->Receive(std::string_view(data, length))) return length;
            sink.Refused = true;
            return 0;
        }
        sink.Bytes.append(data, length);
        return length;
    }

    // The status is known once the body begins. A declared length is taken at once, so that the
    // text never grows by doubling to twice the reply.
    void Start() {
        Started = true;
        long status = 0;
        if (curl_easy_getinfo(Handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
        Keeping = status >= 200 && status <= 299;
        curl_off_t declared = -1;
        if (Keeping && Receiver == nullptr &&
            curl_easy_getinfo(Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared > 0 &&
            static_cast<std::size_t>(declared) <= Limit) {
            Bytes.reserve(static_cast<std::size_t>(declared));
        }
    }
};

// Bytes that went either way so far: what was sent of the request, the reply's headers and body.
curl_off_t BytesMoved(CURL* handle) {
    curl_off_t sent = 0;
    curl_off_t received = 0;
    long headers = 0;
    if (curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK) sent = 0;
    if (curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received) != CURLE_OK) received = 0;
    if (curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &headers) != CURLE_OK) headers = 0;
    return sent + received + headers;
}

// Whether the caller gives the exchange up now; a hook that throws does not.
bool GivesUp(const std::function<bool()>& givenUp) {
    if (!givenUp) return false;
    try {
        return givenUp();
    } catch (...) {
        return false;
    }
}

// Runs the configured transfer on the calling thread, in short waits between which the caller's
// hook runs and a stalled exchange is given up. The transfer's own result, CURLE_OPERATION_TIMEDOUT
// when no byte moved for the stall limit or the deadline came, or CURLE_ABORTED_BY_CALLBACK when the
// caller gave the exchange up.
CURLcode Transfer(CURL* handle, const WebLimits& limits, std::chrono::steady_clock::time_point deadline,
                  const std::function<void()>& whileWaiting, const std::function<bool()>& givenUp) {
    const MultiHandle multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    struct Detach {
        CURLM* Multi;
        CURL* Handle;
        ~Detach() { curl_multi_remove_handle(Multi, Handle); }
    } const detach{multi.get(), handle};

    using Clock = std::chrono::steady_clock;
    auto lastMove = Clock::now();
    auto lastHook = lastMove;
    curl_off_t moved = 0;
    int running = 1;
    while (running != 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_RECV_ERROR;
        if (running == 0) break;
        const auto now = Clock::now();
        // libcurl's own limit counts in whole milliseconds from its start; this one is exact.
        if (now >= deadline) return CURLE_OPERATION_TIMEDOUT;
        if (const curl_off_t movedNow = BytesMoved(handle); movedNow != moved) {
            moved = movedNow;
            lastMove = now;
        } else if (now - lastMove >= limits.StallTimeOut) {
            return CURLE_OPERATION_TIMEDOUT;
        }
        if (whileWaiting && now - lastHook >= WebService::WaitingInterval) {
            lastHook = now;
            try {
                whileWaiting();
            } catch (...) {
                // The exchange does not depend on what the caller does meanwhile.
            }
        }
        if (GivesUp(givenUp)) return CURLE_ABORTED_BY_CALLBACK;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int wait = static_cast<int>(std::clamp(left, std::chrono::milliseconds(1), WebService::WaitingInterval).count());
        if (curl_multi_poll(multi.get(), nullptr, 0, wait, nullptr) != CURLM_OK) return CURLE_RECV_ERROR;
    }
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) return message->data.result;
    }
    return CURLE_RECV_ERROR;
}

HeaderList AppendHeader(HeaderList list, const char* header) {
    curl_slist* const grown = curl_slist_append(list.get(), header);
    if (grown == nullptr) return nullptr;  // the old list is still owned by `list` and freed here
    list.release();
    return HeaderList(grown);
}

// How a failed transfer ended, from libcurl's code.
PostStatus StatusOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT: return PostStatus::NotReached;
        case CURLE_OPERATION_TIMEDOUT: return PostStatus::TimedOut;
        case CURLE_ABORTED_BY_CALLBACK: return PostStatus::GivenUp;
        // The connection closed before the length the reply announced, or inside a chunk.
        case CURLE_PARTIAL_FILE: return PostStatus::CutShort;
        case CURLE_FILESIZE_EXCEEDED: return PostStatus::ReplyTooLong;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_SHUTDOWN_FAILED: return PostStatus::SecureConnectionFailed;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return PostStatus::BadAddress;
        default: return PostStatus::Failed;
    }
}

// One POST of body to address: the reply's bytes when the exchange succeeded with a 2xx status.
PostOutcome Exchange(const std::string& address, const char* contentTypeHeader, const std::string& body,
                     const ExchangeHooks& hooks) {
    PostOutcome outcome;
    if (!CurlReady()) return outcome;
    const WebLimits limits = WebService::Limits();
    // The exchange's own limit, cut to what the caller's deadline leaves of it.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline =
        std::min(started + limits.ExchangeTimeOut, hooks.Deadline.value_or(Clock::time_point::max()));
    if (deadline <= started) {
        outcome.Status = PostStatus::TimedOut;
        return outcome;
    }
    // At least 1: libcurl takes 0 for no limit at all.
    const long totalMs = std::max<long>(1, static_cast<long>(
        std::chrono::ceil<std::chrono::milliseconds>(deadline - started).count()));
    const long connectMs = std::min(totalMs, static_cast<long>(limits.ConnectTimeOut.count()));

    const EasyHandle curl(curl_easy_init());
    if (!curl) return outcome;
    HeaderList headers = AppendHeader(nullptr, contentTypeHeader);
    // Without this libcurl may wait for a "100 Continue" before sending a larger body.
    headers = AppendHeader(std::move(headers), "Expect:");
    if (!headers) return outcome;

    CURL* const h = curl.get();
    ReplySink sink;
    sink.Handle = h;
    sink.Limit = limits.MaxReplyBytes;
    sink.Receiver = hooks.Receiver;
    const bool configured =
        curl_easy_setopt(h, CURLOPT_URL, address.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        // Time-outs through signals are unsafe once PostTextAsync runs on another thread.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, totalMs) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxReplyBytes)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ReplySink::Write) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (!configured) return outcome;

    const CURLcode code = Transfer(h, limits, deadline, hooks.WhileWaiting, hooks.GivenUp);
    long status = 0;  // stays 0 when no answer came
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
    outcome.HttpStatus = status;
    // An error status says more than what became of its body (cut at the limit, say).
    if (status != 0 && (status < 200 || status > 299)) {
        outcome.Status = PostStatus::ErrorStatus;
        return outcome;
    }
    if (code != CURLE_OK) {
        outcome.Status = sink.Refused ? PostStatus::NotKept : sink.TooLong ? PostStatus::ReplyTooLong : StatusOf(code);
        return outcome;
    }
    outcome.Status = PostStatus::Succeeded;
    outcome.Reply = std::move(sink.Bytes);
    return outcome;
}

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+", every
// other byte of the UTF-8 text becomes %XX.
void AppendEncoded(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
                           byte == '_';
        if (plain) {
            out.push_back(c);
        } else if (byte == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(Hex[byte >> 4]);
            out.push_back(Hex[byte & 0x0F]);
        }
    }
}

std::string EncodeForm(const WebForm& form) {
    std::string body;
    for (const FormField& field : form) {
        if (!body.empty()) body.push_back('&');
        AppendEncoded(body, field.Name);
        body.push_back('=');
        AppendEncoded(body, field.Value);
    }
    return body;
}

FormField Field(std::string_view name, const std::optional<std::string>& value) {
    return FormField{std::string(name), value.value_or(std::string())};
}

}  // namespace

std::string WebService::SyncAddress() {
    ServiceState& state = State();
    const std::lock_guard lock(state.Lock);
    return state.SyncAddress;
}

void WebService::SetSyncAddress(std::string address) {
    ServiceState& state = State();
    const std::lock_guard lock(state.Lock);
    state.SyncAddress = std::move(address);
}

WebLimits WebService::Limits() {
    ServiceState& state = State();
    const std::lock_guard lock(state.Lock);
    return state.Limits;
}

void WebService::SetLimits(const WebLimits& limits) {
    ServiceState& state = State();
    const std::lock_guard lock(state.Lock);
    state.Limits = limits;
}

WebForm WebService::BuildUploadForm(const std::optional<std::string>& firstValue,
                                    const std::optional<std::string>& secondValue,
                                    const std::optional<std::string>& uploadMark) {
    const std::string tag = fmt::format(fmt::runtime(RequestTagFormat), TextFormats::NowTimestamp(),
                                        uploadMark.value_or(std::string()));
    return WebForm{
        Field(FirstValueField, firstValue),
        Field(SecondValueField, secondValue),
        Field(SubjectField, tag),
        Field(ActionField, std::string(UploadAction)),
    };
}

WebForm WebService::BuildDownloadForm(const std::optional<std::string>& firstValue,
                                      const std::optional<std::string>& secondValue,
                                      const std::optional<std::string>& listFileName) {
    return WebForm{
        Field(SubjectField, listFileName),
        Field(ActionField, std::string(DownloadAction)),
        Field(FirstValueField, firstValue),
        Field(SecondValueField, secondValue),
    };
}

std::string WebService::PostForm(const std::string& address, const WebForm& form) {
    return PostFormWithOutcome(address, form).Reply;
}

PostOutcome WebService::PostFormWithOutcome(const std::string& address, const WebForm& form,
                                            const ExchangeHooks& hooks) {
    try {
        PostOutcome outcome =
            Exchange(address, "Content-Type: application/x-www-form-urlencoded", EncodeForm(form), hooks);
        outcome.Reply = Utf8Text::Sanitize(std::move(outcome.Reply));
        return outcome;
    } catch (...) {
        return PostOutcome{};
    }
}

std::future<void> WebService::PostTextAsync(std::string address, std::string ignored, std::string body) {
    static_cast<void>(ignored);
    auto post = [address = std::move(address), body = std::move(body)] {
        try {
            PostOutcome outcome = Exchange(address, "Content-Type: text/plain; charset=utf-8", body, {});
            if (outcome.Status != PostStatus::Succeeded) return;
            std::string text = Utf8Text::Sanitize(std::move(outcome.Reply));
            ServiceState& state = State();
            const std::lock_guard lock(state.Lock);
            state.LastAsyncReply = std::move(text);
        } catch (...) {
            // The reply keeps its old value.
        }
    };
    try {
        return std::async(std::launch::async, std::move(post));
    } catch (...) {
        // No thread could be started: hand back a completion that is already over.
        std::promise<void> done;
        done.set_value();
        return done.get_future();
    }
}

std::string WebService::LastAsyncReply() {
    ServiceState& state = State();
    const std::lock_guard lock(state.Lock);
    return state.LastAsyncReply;
}

}  // namespace quillmere::data
