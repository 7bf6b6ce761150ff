// Item look-up and the question steps of the data-entry page.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/DataEntryPage.h"
#include "app/TextTransform.h"
#include "data/SharedTexts.h"

namespace quillmere::app {

namespace tk = quillmere::toolkit;

namespace {

// Item codes are six characters long; a shorter typed code is padded in front.
constexpr std::size_t CodeLength = 6;

// One answer in the answers line; the run of separators after the last answer is trimmed away.
constexpr std::string_view PickedItemFormat = "{0}, ";
constexpr std::string_view TrailingSeparatorCharacters = " ,";

// The property of CatalogItem that a question picker shows for each choice.
constexpr std::string_view ChoiceDisplayPath = "Title";

// The question picker's own cell, below the panes: in the first cell it would cover the code row,
// and its list the item row.
constexpr tk::GridPlacement QuestionPlacement{.Row = 5, .Column = 0};

// Length in UTF-16 code units, the unit in which the platform counts a text's characters.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0U) != 0x80U) ++count;  // the first byte of a code point
        if ((byte & 0xF8U) == 0xF0U) ++count;  // a code point beyond the BMP takes a surrogate pair
    }
    return count;
}

}  // namespace

void DataEntryPage::LookUpCode(tk::Element&, const tk::EventArgs&) {
    const std::string typed = CodeEntry->Text().value_or(std::string());
    std::string padding;
    while (CharacterCount(padding) + CharacterCount(typed) < CodeLength) padding += data::CodePadText;
    const std::string code = padding + typed;

    // Only the first item with the code counts, even when a later one has the right kind.
    const auto found = std::find_if(CatalogItems.begin(), CatalogItems.end(),
                                    [&](const data::CatalogItem& item) { return item.Code == code; });
    if (found != CatalogItems.end() && found->Kind && TransformText(*found->Kind) == LookupKindText &&
        CurrentItem.Code != found->Code) {
        ItemChosen = true;
        PaneOneRunning = false;
        for (const auto* label : {&PaneOneStartLabel, &PaneOneStopLabel, &PaneTwoStartLabel, &PaneTwoStopLabel,
                                  &PaneThreeStartLabel, &PaneThreeStopLabel}) {
            (*label)->SetText(std::string(data::EmptyTimeText));
        }
        CurrentItem = *found;
        ShowCurrentItem();
    }
    UpdatePanes();
    // Once an item has been chosen, every press restarts the questions, whatever the code named.
    if (ItemChosen) {
        QuestionStep = 0;
        AskNextQuestion();
    }
}

void DataEntryPage::RestartQuestions(tk::Element&, const tk::EventArgs&) {
    QuestionStep = 0;
    AskNextQuestion();
}

void DataEntryPage::AskNextQuestion() {
    ++QuestionStep;
    const auto question = std::find_if(LookupItems.begin(), LookupItems.end(),
                                       [&](const data::LookupItem& item) { return item.Position == QuestionStep; });
    if (question == LookupItems.end()) {
        ShowPickedItems();
        ListToolbarItem->SetIsEnabled(true);
        return;
    }
    std::vector<data::CatalogItem> choices;
    for (const data::CatalogItem& item : CatalogItems) {
        if (item.Name == question->Text && item.Kind == ChoiceKindText && item.Status == ChoiceStatusText) {
            choices.push_back(item);
        }
    }
    // A question left unanswered keeps its picker in the grid (an answer removes only the newest
    // one), but out of sight and out of reach: answered late, it would answer the current step.
    const auto newest = MainGrid->ChildAt(MainGrid->ChildCount() - 1);
    if (const auto earlier = std::dynamic_pointer_cast<tk::Picker>(newest)) earlier->SetIsVisible(false);
    // A step without choices still gets its picker: the run waits there until a new run starts.
    auto picker = std::make_shared<tk::Picker>();
    picker->SetItemsSource(choices);
    picker->SetItemDisplayBinding(std::string(ChoiceDisplayPath));
    picker->SelectedIndexChanged.Connect(this, &DataEntryPage::OnItemPicked);
    MainGrid->Add(picker, QuestionPlacement);
    picker->SetIsVisible(true);
    picker->Focus();
}

void DataEntryPage::OnItemPicked(tk::Picker& sender, const tk::EventArgs&) {
    const tk::ItemValue selected = sender.SelectedItem();
    const data::CatalogItem* const item = selected.As<data::CatalogItem>();
    if (item == nullptr) return;
    // Steps above the twelve answer slots are asked, but their answers are not kept.
    if (QuestionStep > 0 && QuestionStep <= data::EntryRecord::SlotCount) {
        PickedItems[static_cast<std::size_t>(QuestionStep - 1)] = *item;
    }
    sender.SetIsVisible(false);
    PickedLabel->SetText(item->Title);
    sender.Unfocus();
    MainGrid->RemoveAt(MainGrid->ChildCount() - 1);
    AskNextQuestion();
}

void DataEntryPage::ShowPickedItems() {
    std::string text;
    for (const data::CatalogItem& item : PickedItems) {
        text += fmt::format(fmt::runtime(PickedItemFormat), item.Title.value_or(std::string()));
    }
    const std::size_t keep = text.find_last_not_of(TrailingSeparatorCharacters);
    text.erase(keep == std::string::npos ? 0 : keep + 1);
    PickedLabel->SetText(std::move(text));
}

}  // namespace quillmere::app
