#include "app/RecordListCellTemplate.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/PageSettings.h"
#include "toolkit/Color.h"
#include "toolkit/Label.h"
#include "toolkit/StackLayout.h"

namespace quillmere::app {

namespace tk = quillmere::toolkit;

namespace {

// Between the start and the stop time of a row.
constexpr std::string_view TimeRangeText = "to";

constexpr tk::Color ListCaptionColour = tk::Colors::Navy;
constexpr tk::Color RowBackground = tk::Color::FromRgb(238, 238, 238);

std::shared_ptr<tk::Label> TimeLabel(std::string path) {
    auto label = std::make_shared<tk::Label>();
    label->SetTextBinding(std::move(path));
    label->SetFontSize(PaneFontSize);
    label->SetHorizontalOptions(TimeLabelLayoutOption);
    return label;
}

}  // namespace

RecordListCellTemplate::RecordListCellTemplate(std::vector<const tk::Element*> parentValues, const tk::Element* root)
    : parentValues_(std::move(parentValues)), root_(root) {}

tk::ViewCell RecordListCellTemplate::LoadDataTemplate() const {
    auto row = std::make_shared<tk::StackLayout>();
    row->SetOrientation(tk::StackOrientation::Vertical);
    row->SetBackgroundColor(RowBackground);

    auto caption = std::make_shared<tk::Label>();
    caption->SetTextBinding("Text1");
    caption->SetTextColor(ListCaptionColour);
    caption->SetFontSize(EmphasisFontSize);
    // Three answers in the large font are wider than a phone: one line, cut, rather than a wrapped
    // caption cut at the top and bottom of its row.
    caption->SetLineBreakMode(tk::LineBreakMode::TailTruncation);

    auto times = std::make_shared<tk::StackLayout>();
    times->SetOrientation(tk::StackOrientation::Horizontal);
    auto middle = std::make_shared<tk::Label>();
    middle->SetText(std::string(TimeRangeText));
    middle->SetHorizontalOptions(LabelLayoutOption);
    times->Add(TimeLabel("Text2"));
    times->Add(middle);
    times->Add(TimeLabel("Text3"));

    row->Add(caption);
    row->Add(times);
    return tk::ViewCell{row};
}

}  // namespace quillmere::app
