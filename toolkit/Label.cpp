#include "toolkit/Label.h"

#include <QLabel>
#include <QPalette>

#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

detail::ViewCorePtr MakeLabelCore() {
    auto label = std::make_unique<QLabel>();
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return detail::MakeCore(std::move(label));
}

}  // namespace

Label::Label() : View(MakeLabelCore()) { ApplyAlignment(); }

Label::Label(detail::ViewCorePtr core) : View(std::move(core)) {
    if (auto* label = Core().ControlAs<QLabel>()) {
        label->setTextFormat(Qt::PlainText);  // a loaded description must not turn texts into markup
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

void Label::ApplyAlignment() {
    if (auto* label = Core().ControlAs<QLabel>()) {
        label->setAlignment(detail::HorizontalAlignmentOf(horizontalAlignment_) |
                            detail::VerticalAlignmentOf(verticalAlignment_));
    }
}

}  // namespace quillmere::toolkit
