#include "app/RecordListPage.h"

#include <cstdint>
#include <locale>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/PageSettings.h"
#include "data/SharedTexts.h"
#include "data/TextFormats.h"
#include "toolkit/LayoutSources.h"
#include "toolkit/StackLayout.h"

namespace quillmere::app {

namespace tk = quillmere::toolkit;

namespace {

constexpr std::string_view TypeName = "RecordListPage";

constexpr std::string_view RecordListTitle = "Today's entries";
constexpr std::string_view RecordListHeaderText = "Tap an entry to correct its start or stop time";

constexpr int RowHeight = 70;

// Culture-aware order of two shown texts (the program's global locale); a missing text orders
// before every text. For shown times of one layout this is the order of the times.
int CompareTexts(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return static_cast<int>(a.has_value()) - static_cast<int>(b.has_value());
    const auto& collate = std::use_facet<std::collate<char>>(std::locale());
    return collate.compare(a->data(), a->data() + a->size(), b->data(), b->data() + b->size());
}
bool OrdersAfter(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return CompareTexts(a, b) > 0;
}
bool OrdersBefore(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return CompareTexts(a, b) < 0;
}

// A neighbour whose time is missing from the list sets no bound on the edited time.
bool SetsBound(const std::optional<std::string>& shownTime) { return shownTime != data::NoTimeText; }

// The view a run-time layout description holds under `name`; a description without it is unusable.
template <class T>
std::shared_ptr<T> RequiredView(const tk::ContentPage& page, std::string_view name) {
    auto view = page.FindByName<T>(name);
    if (!view) throw std::runtime_error("the record list layout has no view named " + std::string(name));
    return view;
}

double MillisecondsBetween(const mapping::DateTime& from, const mapping::DateTime& to) {
    return mapping::TimeSpan(to.Ticks() - from.Ticks()).TotalMilliseconds();
}

}  // namespace

RecordListPage::RecordListPage() {
    InitializeComponent();
    LastMark = data::TextFormats::Now();
}

void RecordListPage::InitializeComponent() {
    Appearing.Connect(this, &RecordListPage::OnPageAppearing);
    if (tk::LayoutSources::HasDescription(TypeName)) {
        LoadLayoutAtRunTime();
        return;
    }
    SetTitle(std::string(RecordListTitle));
    auto stack = std::make_shared<tk::StackLayout>();

    Header = std::make_shared<tk::Label>();
    Header->SetText(std::string(RecordListHeaderText));
    List = std::make_shared<tk::ListView>();
    CellTemplate = std::make_shared<const RecordListCellTemplate>(
        std::vector<const tk::Element*>{List.get(), stack.get(), this}, this);
    ConnectList();

    stack->Add(Header);
    stack->Add(List);
    SetContent(stack);
    RegisterName(std::string(HeaderName), Header);
    RegisterName(std::string(ListName), List);
}

void RecordListPage::LoadLayoutAtRunTime() {
    LoadLayoutFromSource(TypeName);
    Header = RequiredView<tk::Label>(*this, HeaderName);
    List = RequiredView<tk::ListView>(*this, ListName);
    CellTemplate = std::make_shared<const RecordListCellTemplate>(
        std::vector<const tk::Element*>{List.get(), Content().get(), this}, this);
    // A layout description holds neither the row template nor event connections.
    ConnectList();
}

void RecordListPage::ConnectList() {
    List->SetRowHeight(RowHeight);
    // The template is shared, so rows can still be built should the list view outlive the page.
    List->SetItemTemplate([cellTemplate = CellTemplate] { return cellTemplate->LoadDataTemplate(); });
    List->ItemSelected.Connect(this, &RecordListPage::MarkSelectionTime);
    List->ItemTapped.Connect(this, &RecordListPage::OpenEditor);
}

void RecordListPage::MarkSelectionTime(tk::Element&, const tk::ItemEventArgs&) { LastMark = data::TextFormats::Now(); }

void RecordListPage::OpenEditor(tk::Element&, const tk::ItemEventArgs& args) {
    // A tap counts only shortly after the previous list event: a stray tap on a list left open for
    // long does not open an editor.
    const double elapsed = MillisecondsBetween(LastMark, data::TextFormats::Now());
    if (const data::BrowseItem* const item = args.Item.As<data::BrowseItem>();
        elapsed < OpenWindowMilliseconds && item != nullptr) {
        editor_ = std::make_shared<EntryEditPage>();
        editor_->SetFirstValue(item->Text2);
        editor_->SetSecondValue(item->Text3);
        editor_->SetCaption(item->Text1);
        editor_->SetItemIndex(item->Number);
        PushAsync(editor_);
    }
    LastMark = data::TextFormats::Now();
}

void RecordListPage::OnPageAppearing(tk::Element&, const tk::EventArgs&) {
    if (editor_) {
        const std::shared_ptr<EntryEditPage> editor = std::exchange(editor_, nullptr);
        ApplyEditor(*editor);
    }
    // Items do not notify changes: only setting the source again shows their current values.
    List->ClearItemsSource();
    List->SetItemsSource(items_);
}

void RecordListPage::ApplyEditor(const EntryEditPage& editor) {
    const std::int64_t index = editor.ItemIndex();
    data::BrowseItem* const item = ItemAtPosition(index);
    if (item == nullptr) return;
    // Positions of other catalogue items' entries are not listed: a neighbour that is not listed is
    // neither tested nor written.
    data::BrowseItem* const earlier = ItemAtPosition(index + 1);
    data::BrowseItem* const later = ItemAtPosition(index - 1);
    const std::optional<std::string>& first = editor.FirstValue();
    const std::optional<std::string>& second = editor.SecondValue();

    bool ok = !OrdersAfter(first, second);
    const bool linkEarlier = earlier != nullptr && first != item->Text2;
    if (linkEarlier && SetsBound(earlier->Text2) && OrdersBefore(first, earlier->Text2)) ok = false;
    const bool linkLater = later != nullptr && second != item->Text3;
    if (linkLater && SetsBound(later->Text3) && OrdersAfter(second, later->Text3)) ok = false;
    if (!ok) return;

    item->Text2 = first;
    item->Text3 = second;
    if (linkEarlier) earlier->Text3 = first;
    if (linkLater) later->Text2 = second;
}

data::BrowseItem* RecordListPage::ItemAtPosition(std::int64_t position) const {
    for (const auto& item : items_) {
        if (item && item->Number == position) return item.get();
    }
    return nullptr;
}

}  // namespace quillmere::app
