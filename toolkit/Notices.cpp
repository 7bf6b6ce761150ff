#include "toolkit/Notices.h"

#include <map>
#include <utility>
#include <vector>

#include "toolkit/detail/NoticeBoard.h"

namespace quillmere::toolkit {
namespace {

// A reason longer than this is cut: the notice must stay one short line.
constexpr std::size_t MaxReasonLength = 100;
constexpr std::string_view Ellipsis = "\u2026";
constexpr std::string_view GeneralSubject = "The last action";

// The program runs on the Qt main thread only, so plain statics suffice.
struct Board {
    std::string Latest;
    bool LatestOnOneLine = false;
    std::string Standing;
    std::string ForPage;
    std::map<int, std::function<void()>> Listeners;
    int NextListener = 1;
    // Set by the handler running now (Notices::DescribeFailure); only inside a handler's scope.
    bool DescriptionOpen = false;
    std::string WhatFailed;
    std::string Consequence;
    Notices::FailureWording Wording;
    std::function<void()> AfterEachEvent;
    // While the latest notice tells of a failure: what failed, as the handler described it
    // (LatestFailureDescribed) or as the action's subject; empty for any other notice.
    std::string LatestFailure;
    bool LatestFailureDescribed = false;
    // Failure notices shown so far: a handler during which one was shown has not succeeded.
    unsigned long FailureNotices = 0;
};

Board& TheBoard() {
    static Board board;
    return board;
}

void Changed() {
    // A listener may go while the others run (a window closed by a handler).
    std::vector<std::function<void()>> listeners;
    for (const auto& [id, listener] : TheBoard().Listeners) listeners.push_back(listener);
    for (const auto& listener : listeners) listener();
}

// One line: line breaks and tabs become spaces, runs of spaces one space, no space at either end.
std::string OneLine(std::string_view text) {
    std::string line;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (space) {
            if (!line.empty() && line.back() != ' ') line.push_back(' ');
        } else {
            line.push_back(c);
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Cuts a text to at most `limit` bytes without splitting a UTF-8 sequence, marking the cut.
std::string Shortened(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
    text.erase(cut);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + std::string(Ellipsis);
}

// Takes the latest notice down, when it is there.
void TakeLatestDown() {
    Board& board = TheBoard();
    board.LatestFailure.clear();
    if (board.Latest.empty()) return;
    board.Latest.clear();
    Changed();
}

void ShowLatest(std::string text, bool onOneLine) {
    Board& board = TheBoard();
    text = OneLine(text);
    board.LatestFailure.clear();
    if (text == board.Latest && onOneLine == board.LatestOnOneLine) return;
    board.Latest = std::move(text);
    board.LatestOnOneLine = onOneLine;
    Changed();
}

// Puts the text, on one line, in one of the board's lasting places; the windows hear of it only when
// it changed.
void ShowIn(std::string Board::*place, std::string text) {
    text = OneLine(text);
    std::string& shown = TheBoard().*place;
    if (text == shown) return;
    shown = std::move(text);
    Changed();
}

}  // namespace

void Notices::Show(std::string text) { ShowLatest(std::move(text), false); }

void Notices::ShowOnOneLine(std::string text) { ShowLatest(std::move(text), true); }

void Notices::ShowStanding(std::string text) { ShowIn(&Board::Standing, std::move(text)); }

void Notices::ShowForPage(std::string text) { ShowIn(&Board::ForPage, std::move(text)); }

void Notices::Clear() {
    Board& board = TheBoard();
    if (board.Latest.empty() && board.Standing.empty() && board.ForPage.empty()) return;
    board.Latest.clear();
    board.LatestFailure.clear();
    board.Standing.clear();
    board.ForPage.clear();
    Changed();
}

const std::string& Notices::Latest() { return TheBoard().Latest; }

const std::string& Notices::Standing() { return TheBoard().Standing; }

const std::string& Notices::ForPage() { return TheBoard().ForPage; }

bool Notices::LatestOnOneLine() { return TheBoard().LatestOnOneLine; }

void Notices::DescribeFailure(std::string whatFailed, std::string consequence) {
    Board& board = TheBoard();
    if (!board.DescriptionOpen) return;
    board.WhatFailed = std::move(whatFailed);
    board.Consequence = std::move(consequence);
}

void Notices::EndFailure(std::string_view whatFailed) {
    const Board& board = TheBoard();
    if (board.LatestFailureDescribed && board.LatestFailure == whatFailed) TakeLatestDown();
}

void Notices::SetFailureWording(FailureWording wording) { TheBoard().Wording = std::move(wording); }

void Notices::SetAfterEachEvent(std::function<void()> tell) { TheBoard().AfterEachEvent = std::move(tell); }

namespace detail {

int AddNoticeListener(std::function<void()> listener) {
    Board& board = TheBoard();
    const int id = board.NextListener++;
    board.Listeners.emplace(id, std::move(listener));
    return id;
}

void RemoveNoticeListener(int id) { TheBoard().Listeners.erase(id); }

void RunAfterEachEvent() {
    // A copy: the function may replace itself.
    const std::function<void()> tell = TheBoard().AfterEachEvent;
    if (tell) tell();
}

FailureDescriptionScope::FailureDescriptionScope()
    : savedWhat_(std::move(TheBoard().WhatFailed)),
      savedConsequence_(std::move(TheBoard().Consequence)),
      savedOpen_(TheBoard().DescriptionOpen),
      failuresBefore_(TheBoard().FailureNotices) {
    Board& board = TheBoard();
    board.WhatFailed.clear();
    board.Consequence.clear();
    board.DescriptionOpen = true;
}

FailureDescriptionScope::~FailureDescriptionScope() {
    Board& board = TheBoard();
    board.WhatFailed = std::move(savedWhat_);
    board.Consequence = std::move(savedConsequence_);
    board.DescriptionOpen = savedOpen_;
}

void FailureDescriptionScope::Succeeded(std::string_view subject) const {
    const Board& board = TheBoard();
    if (board.FailureNotices != failuresBefore_ || subject.empty()) return;
    if (!board.LatestFailureDescribed && board.LatestFailure == subject) TakeLatestDown();
}

void ShowFailureNotice(std::string_view subject, const std::exception* failure) {
    Board& board = TheBoard();
    const std::string reason = failure == nullptr ? std::string("unknown exception")
                               : board.Wording    ? board.Wording(*failure)
                                                  : std::string(failure->what());
    std::string text = !board.WhatFailed.empty() ? board.WhatFailed
                       : !subject.empty()        ? std::string(subject) + " failed"
                                                 : std::string(GeneralSubject) + " failed";
    std::string because = Shortened(OneLine(reason), MaxReasonLength);
    while (!because.empty() && because.back() == '.') because.pop_back();
    if (!because.empty()) text += ": " + because;
    text += '.';
    if (!board.Consequence.empty()) text += ' ' + board.Consequence;
    Notices::Show(std::move(text));
    board.LatestFailureDescribed = !board.WhatFailed.empty();
    board.LatestFailure = board.LatestFailureDescribed ? board.WhatFailed : std::string(subject);
    ++board.FailureNotices;
}

}  // namespace detail
}  // namespace quillmere::toolkit
