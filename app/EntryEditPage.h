#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/ContentPage.h"
#include "toolkit/Entry.h"
#include "toolkit/Event.h"
#include "toolkit/Label.h"

namespace quillmere::app {

// Corrects the start and stop time of one row of the record list page. The list page sets the four
// properties and pushes the page; Confirm normalises both texts, keeps them in FirstValue and
// SecondValue when both are whole times of day, and pops the page. The list page reads the
// properties back when it appears again; the page itself stores nothing. Left with the back button,
// the properties still hold what the list page gave.
class EntryEditPage : public toolkit::ContentPage {
public:
    // Names of the views in the page's name scope (and in a run-time layout description).
    static constexpr std::string_view CaptionLabelName = "CaptionLabel";
    static constexpr std::string_view FirstEntryName = "FirstEntry";
    static constexpr std::string_view SecondEntryName = "SecondEntry";
    static constexpr std::string_view ConfirmButtonName = "ConfirmButton";

    // What NormalizeValue puts in place of a part that is not a valid hour, minute or second. Three
    // of them joined by TimeSeparator spell NoTimeText, so a value with no valid part at all reads
    // like the list's text for a missing time.
    static constexpr std::string_view InvalidPartText = "--";

    EntryEditPage();

    // The row's caption (shown, never edited).
    const std::optional<std::string>& Caption() const { return caption_; }
    void SetCaption(std::optional<std::string> caption) { caption_ = std::move(caption); }
    // The start time as shown; after a confirmed edit, the normalised start.
    const std::optional<std::string>& FirstValue() const { return firstValue_; }
    void SetFirstValue(std::optional<std::string> value) { firstValue_ = std::move(value); }
    // The stop time as shown; after a confirmed edit, the normalised stop.
    const std::optional<std::string>& SecondValue() const { return secondValue_; }
    void SetSecondValue(std::optional<std::string> value) { secondValue_ = std::move(value); }
    // The row's BrowseItem::Number, carried for the list page.
    std::int32_t ItemIndex() const { return itemIndex_; }
    void SetItemIndex(std::int32_t index) { itemIndex_ = index; }
    // Set once Confirm has accepted the values.
    bool Confirmed() const { return confirmed_; }

    // "h:m:s" as the time "HH:mm:ss": each part left-padded to two digits with CodePadText. A part
    // that is not one or two digits, is out of range for its place (hour 00-23, minute and second
    // 00-59), or has no TimeSeparator left to end it becomes InvalidPartText; whatever follows the
    // third part is dropped. Never throws.
    static std::string NormalizeValue(std::string_view text);

private:
    void InitializeComponent();
    void LoadLayoutAtRunTime();

    void OnPageAppearing(toolkit::Element& sender, const toolkit::EventArgs& args);
    void OnFirstValueChanged(toolkit::Entry& sender, const toolkit::TextChangedEventArgs& args);
    void Confirm(toolkit::Element& sender, const toolkit::EventArgs& args);

    static bool IsDigitsOnly(std::string_view text);
    // A missing text counts as the empty text.
    static bool IsTimeText(const std::optional<std::string>& text);

    std::optional<std::string> caption_;
    std::optional<std::string> firstValue_;
    std::optional<std::string> secondValue_;
    std::int32_t itemIndex_ = 0;
    bool confirmed_ = false;

    std::shared_ptr<toolkit::Label> CaptionLabel;
    std::shared_ptr<toolkit::Entry> FirstEntry;
    std::shared_ptr<toolkit::Entry> SecondEntry;
};

}  // namespace quillmere::app
