#include "toolkit/Picker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

// The room a picker asks for, in characters, whatever its choices: sized to its longest choice, it
// would widen the window; a longer choice is cut where it is shown instead.
constexpr int RoomInCharacters = 10;

// Rounds of posted layout requests to run before a list opens; each round settles one more level of
// nested layouts, and a page is far less deep than this.
constexpr int MaxLayoutRounds = 32;

// QComboBox::initStyleOption is protected; a pointer to it taken through a class derived from
// QComboBox may be used on any combo box.
struct ComboStyleOption : QComboBox {
    static QStyleOptionComboBox Of(const QComboBox& combo) {
        QStyleOptionComboBox option;
        (combo.*(&ComboStyleOption::initStyleOption))(&option);
        return option;
    }
};

// The current text as the closed picker shows it: cut to its field, ending in an ellipsis.
QString ShownTextOf(const QComboBox& combo, const QStyleOptionComboBox& option) {
    const QRect field =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    // The label is drawn a pixel in from either side of its field.
    return combo.fontMetrics().elidedText(option.currentText, Qt::ElideRight, std::max(field.width() - 2, 0));
}

// Draws a closed picker whose text does not fit with that text cut: Qt's combo box would clip it
// without a sign that it goes on. A text that fits is left to the combo box.
class ElidingPainter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* const combo = qobject_cast<QComboBox*>(watched);
        if (!combo || event->type() != QEvent::Paint || combo->isEditable()) return false;
        QStyleOptionComboBox option = ComboStyleOption::Of(*combo);
        const QString shown = ShownTextOf(*combo, option);
        if (shown == option.currentText) return false;
        QStylePainter painter(combo);
        painter.setPen(combo->palette().color(QPalette::Text));
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        option.currentText = shown;
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }
};

// Draws each choice of the open list over as many lines as it takes at the picker's width, broken
// between words or, in a word longer than a line, anywhere in it: the style's own wrapping breaks
// only between words, and would run such a word out of the list. Measured and drawn from one layout
// at one width, so that a row is never cut nor keeps lines its text does not fill.
class WrappingChoiceDelegate : public QStyledItemDelegate {
  public:
    // `combo` owns the delegate; the text's width follows the combo box's, the list's own width
    // changing as a scroll bar comes and goes.
    explicit WrappingChoiceDelegate(QComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    QSize sizeHint(const QStyleOptionViewItem& given, const QModelIndex& index) const override {
        QStyleOptionViewItem option(given);
        initStyleOption(&option, index);
        const int width = TextWidth(option);
        // The row of one line of text, as the style makes it; the text's other lines are added.
        QStyleOptionViewItem oneLineOption(option);
        oneLineOption.features &= ~QStyleOptionViewItem::WrapText;
        oneLineOption.text = QStringLiteral("X");
        const QWidget* const widget = option.widget;
        const QStyle* const style = widget ? widget->style() : QApplication::style();
        const QSize oneLine =
            style->sizeFromContents(QStyle::CT_ItemViewItem, &oneLineOption, QSize(), widget);
        const std::unique_ptr<QTextLayout> layout = LayOut(option, width);
        const int lines = static_cast<int>(std::ceil(layout->boundingRect().height()));
        return {width + 2 * TextMargin(option),
                oneLine.height() + std::max(lines - option.fontMetrics.height(), 0)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& given,
               const QModelIndex& index) const override {
        QStyleOptionViewItem option(given);
        initStyleOption(&option, index);
        const QWidget* const widget = option.widget;
        QStyle* const style = widget ? widget->style() : QApplication::style();
        // Laid out as it was measured, whatever room the row has.
        const std::unique_ptr<QTextLayout> layout = LayOut(option, TextWidth(option));
        option.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &option, painter,
                           widget);  // background, selection, focus
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette::ColorGroup group =
            option.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const qreal top = option.rect.top() + (option.rect.height() - layout->boundingRect().height()) / 2;
        painter->save();
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        layout->draw(painter, QPointF(option.rect.left() + TextMargin(option), top));
        painter->restore();
    }

  private:
    // The width the text is laid out at: what the list leaves inside its frame, a scroll bar and the
    // margins, at the combo box's width (the list's width when it opens). A scroll bar's room is left
    // whether or not one shows, so that the width never changes under a laid-out row.
    int TextWidth(const QStyleOptionViewItem& option) const {
        const auto* const view = qobject_cast<const QAbstractItemView*>(option.widget);
        int width = option.rect.width();
        if (combo_ != nullptr && view != nullptr) {
            const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
            width = combo_->width() - 2 * view->frameWidth() - scrollBar;
        }
        return std::max(width - 2 * TextMargin(option), 1);
    }

    QComboBox* combo_;

    static std::unique_ptr<QTextLayout> LayOut(const QStyleOptionViewItem& option, int width) {
        auto layout = std::make_unique<QTextLayout>(option.text, option.font);
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(wrapping);
        layout->beginLayout();
        qreal height = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(std::max(width, 1));
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        return layout;
    }

    // The room the style leaves on either side of an item's text.
    static int TextMargin(const QStyleOptionViewItem& option) {
        const QWidget* const widget = option.widget;
        const QStyle* const style = widget ? widget->style() : QApplication::style();
        return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    }
};

// Gives the open list the height that its rows take at its width (up to the combo box's number of
// rows shown, and as far as the screen allows): the combo box measures the rows with the sizes they
// had when they were last laid out, at the width the picker had then, so a choice that wraps may
// look one line high (the rest hidden behind a scroll bar) or keep lines it no longer needs.
class ListHeightFitter : public QObject {
  public:
    ListHeightFitter(QListView* list, const QComboBox* combo) : QObject(list), list_(list), combo_(combo) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) Fit();
        return false;
    }

  private:
    void Fit() const {
        const QAbstractItemModel* const model = list_->model();
        QWidget* const popup = list_->window();
        if (!model || popup == list_) return;
        list_->doItemsLayout();
        const int shownRows = std::min(model->rowCount(list_->rootIndex()), combo_->maxVisibleItems());
        int rows = 0;
        for (int row = 0; row < shownRows; ++row) {
            rows += list_->visualRect(model->index(row, list_->modelColumn(), list_->rootIndex())).height() +
                    list_->spacing();
        }
        const int change = rows - list_->viewport()->height();
        if (change == 0 || rows <= 0) return;
        QRect geometry = popup->geometry();
        const QRect screen = popup->screen() ? popup->screen()->availableGeometry() : QRect();
        // A list that opened above its picker (no room below) grows upwards, away from the picker.
        const bool above = geometry.top() < combo_->mapToGlobal(QPoint(0, 0)).y();
        if (above) {
            const int top = geometry.top() - change;
            geometry.setTop(screen.isValid() ? std::max(top, std::min(screen.top(), geometry.top())) : top);
        } else {
            const int bottom = geometry.bottom() + change;
            geometry.setBottom(
                screen.isValid() ? std::min(bottom, std::max(screen.bottom(), geometry.bottom())) : bottom);
        }
        popup->setGeometry(geometry);
    }

    QListView* list_;
    const QComboBox* combo_;  // owns the list
};

// Counts the layout requests that reach their widgets.
class LayoutRequestCounter : public QObject {
  public:
    int Count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++Count;
        return false;
    }
};

// Runs the layout requests that wait for the event loop until none is left: a layout that changes
// asks its parent's layout to follow in a request of its own, so one round rarely settles a page
// (a label that got shorter frees a line, the rows below move up).
void SettleLayouts() {
    LayoutRequestCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    for (int round = 0; round < MaxLayoutRounds; ++round) {
        const int before = counter.Count;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (counter.Count == before) break;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

// Scrolls every scroll area around the picker until it is wholly in sight, with half of the area
// below it where the page goes on that far, so that its list drops from a picker the user sees:
// given the focus by a page, the picker may lie below what the window shows.
void BringIntoSight(QComboBox& combo) {
    for (QWidget* ancestor = combo.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        auto* const area = qobject_cast<QScrollArea*>(ancestor);
        if (area == nullptr || area->widget() == nullptr) continue;
        const QRect inViewport(combo.mapTo(area->viewport(), QPoint(0, 0)), combo.size());
        if (area->viewport()->rect().contains(inViewport)) continue;
        area->ensureWidgetVisible(&combo, 0, std::max(area->viewport()->height() / 2 - combo.height(), 0));
    }
}

}  // namespace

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
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(RoomInCharacters);
    combo->installEventFilter(new ElidingPainter(combo));  // goes with the combo box
    // In the open list each choice reads whole, over as many lines as it takes: cut to one line, two
    // choices that differ only in their middle or at their end could not be told apart.
    combo->setItemDelegate(new WrappingChoiceDelegate(combo));  // goes with the combo box
    if (auto* const list = qobject_cast<QListView*>(combo->view())) {
        // Laid out again whenever its width changes (a scroll bar that comes or goes), not only its
        // height: the rows' heights follow the width.
        list->setWordWrap(true);
        list->setUniformItemSizes(false);
        list->setResizeMode(QListView::Adjust);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->window()->installEventFilter(new ListHeightFitter(list, combo));  // goes with the list
    }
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
    if (auto* const combo = Core().ControlAs<QComboBox>())
        combo->setPlaceholderText(detail::ToQString(title));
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

std::string Picker::ShownText() const {
    const auto* const combo = Core().ControlAs<QComboBox>();
    if (!combo) return selectedIndex_ < 0 ? std::string() : ItemText(selectedIndex_);
    return detail::ToStdString(ShownTextOf(*combo, ComboStyleOption::Of(*combo)));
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
        // A picker just placed, or moved by views that changed before it opens, is laid out only
        // when the event loop runs; the list drops from where the control will be, not from where
        // Qt last put it.
        SettleLayouts();
        BringIntoSight(*combo);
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
