#include "toolkit/Label.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ViewCore.h"
#include "toolkit/detail/WrappingLabel.h"

namespace quillmere::toolkit {
namespace {

// The rectangle a label draws its text in.
QRect TextArea(const QLabel& label) {
    const int margin = label.margin();
    return label.contentsRect().adjusted(margin, margin, -margin, -margin);
}

// The label's text cut to its width, ending with an ellipsis when it was cut.
QString Truncated(const QLabel& label) {
    return label.fontMetrics().elidedText(label.text(), Qt::ElideRight, TextArea(label).width());
}

// Draws a tail-truncated label: Qt's label has no such mode, so a text that does not fit is drawn
// cut here instead of by the label (a text that fits is left to the label).
class TailTruncationPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* const label = qobject_cast<QLabel*>(watched);
        if (!label || event->type() != QEvent::Paint) return false;
        const QString shown = Truncated(*label);
        if (shown == label->text()) return false;
        QPainter painter(label);
        label->style()->drawItemText(&painter, TextArea(*label),
                                     QStyle::visualAlignment(label->layoutDirection(), label->alignment()),
                                     label->palette(), label->isEnabled(), shown, label->foregroundRole());
        return true;
    }
};

detail::ViewCorePtr MakeLabelCore() {
    auto label = std::make_unique<detail::WrappingLabel>();
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return detail::MakeCore(std::move(label));
}

}  // namespace

Label::Label() : View(MakeLabelCore()) { ApplyAlignment(); }

Label::Label(detail::ViewCorePtr core) : View(std::move(core)) {
    if (auto* label = Core().ControlAs<QLabel>()) {
        label->setTextFormat(Qt::PlainText);  // a loaded description must not turn texts into markup
        // A loaded label wraps as one made in code: on one line, a long text would widen the window.
        label->setWordWrap(true);
        text_ = detail::ToStdString(label->text());
    }
}

void Label::SetText(std::optional<std::string> text) {
    text_ = std::move(text);
    if (auto* label = Core().ControlAs<QLabel>()) label->setText(detail::ToQString(text_.value_or("")));
}

void Label::SetTextBinding(std::string path) {
    textBinding_ = std::move(path);
    ApplyBindings();
}

void Label::ApplyBindings() {
    if (textBinding_ && BindingContext().HasValue()) SetText(BindingContext().PropertyText(*textBinding_));
}

void Label::SetTextColor(Color color) {
    textColor_ = color;
    if (auto* label = Core().ControlAs<QLabel>()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(color.Red, color.Green, color.Blue, color.Alpha));
        label->setPalette(palette);
    }
}

void Label::SetFontSize(NamedSize size) {
    fontSize_ = size;
    if (auto* label = Core().ControlAs<QLabel>()) label->setFont(detail::FontFor(size));
}

void Label::SetHorizontalTextAlignment(TextAlignment alignment) {
    horizontalAlignment_ = alignment;
    ApplyAlignment();
}

void Label::SetVerticalTextAlignment(TextAlignment alignment) {
    verticalAlignment_ = alignment;
    ApplyAlignment();
}

void Label::SetLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    auto* const label = Core().ControlAs<QLabel>();
    if (!label) return;
    auto* const painter = label->findChild<TailTruncationPainter*>(QString(), Qt::FindDirectChildrenOnly);
    const bool truncate = mode == LineBreakMode::TailTruncation;
    label->setWordWrap(!truncate);
    // A cut text asks for no width of its own: the label takes the width its row gives it.
    label->setMinimumWidth(truncate ? 1 : 0);
    if (truncate && !painter) {
        label->installEventFilter(new TailTruncationPainter(label));  // goes with the label
    } else if (!truncate && painter) {
        detail::DisposeObject(painter);
    }
    label->update();
}

std::string Label::ShownText() const {
    const auto* const label = Core().ControlAs<QLabel>();
    if (!label) return text_.value_or("");
    if (lineBreakMode_ == LineBreakMode::TailTruncation) return detail::ToStdString(Truncated(*label));
    const auto* const wrapping = dynamic_cast<const detail::WrappingLabel*>(label);
    return detail::ToStdString(wrapping ? wrapping->ShownText() : label->text());
}

void Label::ApplyAlignment() {
    if (auto* label = Core().ControlAs<QLabel>()) {
        label->setAlignment(detail::HorizontalAlignmentOf(horizontalAlignment_) |
                            detail::VerticalAlignmentOf(verticalAlignment_));
    }
}

}  // namespace quillmere::toolkit
