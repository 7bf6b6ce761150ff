#include "app/EntryEditPage.h"

#include <array>
#include <stdexcept>
#include <string>

#include "app/PageSettings.h"
#include "data/SharedTexts.h"
#include "toolkit/Button.h"
#include "toolkit/Grid.h"
#include "toolkit/LayoutSources.h"
#include "toolkit/StackLayout.h"

namespace quillmere::app {

namespace tk = quillmere::toolkit;

namespace {

constexpr std::string_view TypeName = "EntryEditPage";

constexpr std::string_view EntryEditTitle = "Correct times";
constexpr std::string_view FirstValueLabelText = "Start (hh:mm:ss)";
constexpr std::string_view SecondValueLabelText = "Stop (hh:mm:ss)";
constexpr std::string_view ConfirmButtonText = "Confirm";

// Appended before the value is split, so that the third part ends at its first separator.
constexpr std::string_view SplitTerminatorText = ":";

// The only on-screen keyboard that offers what the first entry accepts.
constexpr tk::Keyboard FirstEntryKeyboard = tk::Keyboard::Numeric;
// Shown times are centred in both entries.
constexpr tk::TextAlignment EntryTextAlignment = tk::TextAlignment::Center;

constexpr tk::GridLength EditColumnWidth = tk::GridLength::Star(4);

// The largest value of each part: hour, minute, second.
constexpr std::array<int, 3> PartMaximum = {23, 59, 59};

// The view a run-time layout description holds under `name`; a description without it is unusable.
template <class T>
std::shared_ptr<T> RequiredView(const tk::ContentPage& page, std::string_view name) {
    auto view = page.FindByName<T>(name);
    if (!view) throw std::runtime_error("the entry edit layout has no view named " + std::string(name));
    return view;
}

}  // namespace

EntryEditPage::EntryEditPage() { InitializeComponent(); }

void EntryEditPage::InitializeComponent() {
    Appearing.Connect(this, &EntryEditPage::OnPageAppearing);
    if (tk::LayoutSources::HasDescription(TypeName)) {
        LoadLayoutAtRunTime();
        return;
    }
    SetTitle(std::string(EntryEditTitle));

    auto grid = std::make_shared<tk::Grid>();
    grid->SetColumnWidths({PaneColumnWidth, EditColumnWidth, PaneColumnWidth});
    auto stack = std::make_shared<tk::StackLayout>();
    stack->SetHorizontalOptions(LabelLayoutOption);

    CaptionLabel = std::make_shared<tk::Label>();
    CaptionLabel->SetFontSize(PaneFontSize);
    CaptionLabel->SetMargin({0, 10, 0, 10});

    auto firstLabel = std::make_shared<tk::Label>();
    firstLabel->SetText(std::string(FirstValueLabelText));
    firstLabel->SetFontSize(EmphasisFontSize);
    firstLabel->SetHorizontalOptions(LabelLayoutOption);

    FirstEntry = std::make_shared<tk::Entry>();
    FirstEntry->SetKeyboard(FirstEntryKeyboard);
    FirstEntry->TextChanged.Connect(this, &EntryEditPage::OnFirstValueChanged);
    FirstEntry->SetHorizontalOptions(RowLayoutOption);
    FirstEntry->SetFontSize(EmphasisFontSize);
    FirstEntry->SetHorizontalTextAlignment(EntryTextAlignment);

    auto secondLabel = std::make_shared<tk::Label>();
    secondLabel->SetText(std::string(SecondValueLabelText));
    secondLabel->SetFontSize(EmphasisFontSize);
    secondLabel->SetHorizontalOptions(LabelLayoutOption);

    SecondEntry = std::make_shared<tk::Entry>();
    SecondEntry->SetHorizontalOptions(RowLayoutOption);
    SecondEntry->SetFontSize(EmphasisFontSize);
    SecondEntry->SetHorizontalTextAlignment(EntryTextAlignment);

    auto confirm = std::make_shared<tk::Button>();
    confirm->SetText(std::string(ConfirmButtonText));
    confirm->SetHorizontalOptions(TimeLabelLayoutOption);
    confirm->Clicked.Connect(this, &EntryEditPage::Confirm);

    stack->Add(CaptionLabel);
    stack->Add(firstLabel);
    stack->Add(FirstEntry);
    stack->Add(secondLabel);
    stack->Add(SecondEntry);
    stack->Add(confirm);
    grid->Add(stack, {.Column = 1});
    SetContent(grid);

    RegisterName(std::string(CaptionLabelName), CaptionLabel);
    RegisterName(std::string(FirstEntryName), FirstEntry);
    RegisterName(std::string(SecondEntryName), SecondEntry);
    RegisterName(std::string(ConfirmButtonName), confirm);
}

void EntryEditPage::LoadLayoutAtRunTime() {
    LoadLayoutFromSource(TypeName);
    CaptionLabel = RequiredView<tk::Label>(*this, CaptionLabelName);
    FirstEntry = RequiredView<tk::Entry>(*this, FirstEntryName);
    SecondEntry = RequiredView<tk::Entry>(*this, SecondEntryName);
    // A layout description carries no event connections of its own.
    FirstEntry->TextChanged.Connect(this, &EntryEditPage::OnFirstValueChanged);
    RequiredView<tk::Button>(*this, ConfirmButtonName)->Clicked.Connect(this, &EntryEditPage::Confirm);
}

void EntryEditPage::OnPageAppearing(tk::Element&, const tk::EventArgs&) {
    CaptionLabel->SetText(caption_);
    FirstEntry->SetText(firstValue_);
    SecondEntry->SetText(secondValue_);
}

void EntryEditPage::OnFirstValueChanged(tk::Entry&, const tk::TextChangedEventArgs& args) {
    // Undoing the change raises the event again with the old text, which passes.
    if (!IsTimeText(args.NewTextValue)) FirstEntry->SetText(args.OldTextValue);
}

void EntryEditPage::Confirm(tk::Element&, const tk::EventArgs&) {
    // A normalised first value with an invalid part is refused by OnFirstValueChanged, which puts
    // the text as typed back; the check below then refuses that text as well.
    FirstEntry->SetText(NormalizeValue(FirstEntry->Text().value_or("")));
    SecondEntry->SetText(NormalizeValue(SecondEntry->Text().value_or("")));

    // Only whole times of day go back to the list: NoTimeText (the list's text for a missing time)
    // and any value with an invalid part are refused alike, and the page stays open.
    const auto isWholeTime = [](const std::optional<std::string>& text) {
        return text && *text != data::NoTimeText && NormalizeValue(*text) == *text &&
               text->find(InvalidPartText) == std::string::npos;
    };
    const std::optional<std::string> first = FirstEntry->Text();
    const std::optional<std::string> second = SecondEntry->Text();
    if (!isWholeTime(first) || !isWholeTime(second)) return;

    confirmed_ = true;
    caption_ = CaptionLabel->Text();
    firstValue_ = first;
    secondValue_ = second;
    PopAsync();
}

std::string EntryEditPage::NormalizeValue(std::string_view text) {
    std::string rest = std::string(text) + std::string(SplitTerminatorText);
    std::string result;
    for (std::size_t place = 0; place < PartMaximum.size(); ++place) {
        std::string part(InvalidPartText);
        if (const std::size_t end = rest.find(data::TimeSeparator); end != std::string::npos) {
            const std::string digits = rest.substr(0, end);
            rest.erase(0, end + 1);
            if (IsDigitsOnly(digits) && !digits.empty() && digits.size() <= 2 &&
                std::stoi(digits) <= PartMaximum[place]) {
                part = digits;
                while (part.size() < 2) part.insert(0, data::CodePadText);
            }
        } else {
            rest.clear();
        }
        if (place > 0) result += data::TimeSeparator;
        result += part;
    }
    return result;
}

bool EntryEditPage::IsDigitsOnly(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool EntryEditPage::IsTimeText(const std::optional<std::string>& text) {
    for (const char c : text.value_or("")) {
        if ((c < '0' || c > '9') && c != data::TimeSeparator) return false;
    }
    return true;
}

}  // namespace quillmere::app
