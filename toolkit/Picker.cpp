#include "toolkit/Picker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <stdexcept>
#include <string>

#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {

Picker::Picker() : View(detail::MakeCore(std::make_unique<QComboBox>())) { Connect(); }

Picker::Picker(detail::ViewCorePtr core) : View(std::move(core)) {
    if (auto* combo = Core().ControlAs<QComboBox>()) {
        // The loaded choices are not records; the picker starts empty, as one made in code.
        filling_ = true;
        combo->clear();
        filling_ = false;
    }
    Connect();
}

void Picker::Connect() {
    auto* const combo = Core().ControlAs<QComboBox>();
    if (!combo) return;
    // A list dropping down from the control, not one laid over it (and over its neighbours).
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    QObject::connect(combo, &QComboBox::currentIndexChanged, Core().Context(), [this, combo](int index) {
        if (filling_ || index == selectedIndex_) return;
        if (!IsUsable()) {
            // A hidden picker takes no choice: whatever reached its control is undone.
            filling_ = true;
            combo->setCurrentIndex(selectedIndex_);
            filling_ = false;
            return;
        }
        selectedIndex_ = index;
        SelectedIndexChanged.Raise(*this, {});
    });
}

// Hidden itself or inside a hidden container: the user cannot reach it. A picker on no page yet
// counts by its own visibility.
bool Picker::IsUsable() const {
    const auto* const combo = Core().ControlAs<QComboBox>();
    if (!combo || !IsVisible()) return false;
    const QWidget* const top = combo->window();
    return top == combo || combo->isVisibleTo(top);
}

std::string Picker::Title() const {
    const auto* const combo = Core().ControlAs<QComboBox>();
    return combo ? detail::ToStdString(combo->placeholderText()) : std::string();
}

void Picker::SetTitle(const std::string& title) {
    if (auto* const combo = Core().ControlAs<QComboBox>()) combo->setPlaceholderText(detail::ToQString(title));
}

void Picker::SetItemsSource(std::vector<ItemValue> items) {
    items_ = std::move(items);
    Refill();
}

void Picker::SetItemDisplayBinding(std::string propertyPath) {
    displayPath_ = std::move(propertyPath);
    if (auto* const combo = Core().ControlAs<QComboBox>()) {
        for (int i = 0; i < ItemCount(); ++i) combo->setItemText(i, detail::ToQString(ItemText(i)));
    }
}

std::string Picker::ItemText(int index) const {
    if (index < 0 || index >= ItemCount()) throw std::out_of_range("picker item " + std::to_string(index));
    return items_[static_cast<std::size_t>(index)].PropertyText(displayPath_).value_or("");
}

void Picker::Refill() {
    if (auto* const combo = Core().ControlAs<QComboBox>()) {
        filling_ = true;
        combo->clear();
        for (int i = 0; i < ItemCount(); ++i) combo->addItem(detail::ToQString(ItemText(i)));
        combo->setCurrentIndex(-1);
        filling_ = false;
    }
    if (selectedIndex_ != -1) {
        selectedIndex_ = -1;
        SelectedIndexChanged.Raise(*this, {});
    }
}

void Picker::SetSelectedIndex(int index) {
    if (index < -1 || index >= ItemCount()) throw std::out_of_range("picker index " + std::to_string(index));
    if (index == selectedIndex_) return;
    if (auto* const combo = Core().ControlAs<QComboBox>()) {
        filling_ = true;
        combo->setCurrentIndex(index);
        filling_ = false;
    }
    selectedIndex_ = index;
    SelectedIndexChanged.Raise(*this, {});
}

ItemValue Picker::SelectedItem() const {
    if (selectedIndex_ < 0 || selectedIndex_ >= ItemCount()) return {};
    return items_[static_cast<std::size_t>(selectedIndex_)];
}

void Picker::Focus() {
    if (!IsUsable()) return;
    if (auto* const combo = Core().ControlAs<QComboBox>()) {
        // A picker just placed is laid out only when the event loop runs; the list drops from
        // where the control will be, not from where Qt first put it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        combo->setFocus();
        combo->showPopup();
    }
}

void Picker::Unfocus() {
    if (auto* const combo = Core().ControlAs<QComboBox>()) {
        combo->hidePopup();
        combo->clearFocus();
    }
}

bool Picker::IsOpen() const {
    const auto* const combo = Core().ControlAs<QComboBox>();
    return combo && combo->view() && combo->view()->isVisible();
}

void Picker::SelectIndexAsUser(int index) {
    if (index < 0 || index >= ItemCount()) throw std::out_of_range("picker index " + std::to_string(index));
    auto* const combo = Core().ControlAs<QComboBox>();
    if (!combo || !IsUsable()) return;
    // The same signal as a choice in the open list. A handler may drop this picker: only the combo
    // box, whose deletion then waits for the event loop, is used afterwards.
    combo->setCurrentIndex(index);
    combo->hidePopup();
}

}  // namespace quillmere::toolkit
