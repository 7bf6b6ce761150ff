#include "toolkit/Window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <stdexcept>

#include "toolkit/Notices.h"
#include "toolkit/detail/NoticeBoard.h"
#include "toolkit/detail/PageCore.h"
#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ViewCore.h"
#include "toolkit/detail/WrappingLabel.h"

namespace quillmere::toolkit {
namespace {

// A lasting state (nothing can be stored) stands out more than what just happened.
const QColor StandingBackground(0xB0, 0x00, 0x20);
const QColor StandingText(0xFF, 0xFF, 0xFF);
// What the application did on its own on this page: between the two.
const QColor PageBackground(0xFF, 0xD8, 0xA8);
const QColor PageText(0x20, 0x20, 0x20);
const QColor LatestBackground(0xFF, 0xF4, 0xCE);
const QColor LatestText(0x20, 0x20, 0x20);

// About a phone's screen held upright.
constexpr int DefaultWidth = 390;
constexpr int DefaultHeight = 700;
// Room around a notice's text: left, top, right, bottom.
constexpr QMargins NoticeMargins(8, 6, 8, 6);

// A notice as shown: a long path may wrap after any of its separators.
QString Wrappable(const std::string& text) {
    QString shown = detail::ToQString(text);
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return shown;
}

// One notice of the strip: wrapped over as many lines as it needs, or kept to one line and cut with
// an ellipsis at the label's width.
class NoticeLabel : public detail::WrappingLabel {
  public:
    using WrappingLabel::WrappingLabel;

    void ShowNotice(const std::string& text, bool onOneLine) {
        notice_ = detail::ToQString(text);
        onOneLine_ = onOneLine;
        setWordWrap(!onOneLine);  // a narrow window wraps a long notice instead of growing
        // Kept to one line, the label takes the width it is given, however long its text.
        setSizePolicy(onOneLine ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
        Refresh();
        setVisible(!text.empty());
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        WrappingLabel::resizeEvent(event);
        if (onOneLine_) Refresh();
    }

  private:
    void Refresh() {
        setText(onOneLine_ ? fontMetrics().elidedText(notice_, Qt::ElideRight, contentsRect().width())
                           : Wrappable(detail::ToStdString(notice_)));
    }

    QString notice_;
    bool onOneLine_ = false;
};

NoticeLabel* MakeNoticeLabel(QWidget* parent, const QColor& background, const QColor& text) {
    auto* const label = new NoticeLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setContentsMargins(NoticeMargins);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
    label->hide();
    return label;
}


// Whether `widget` belongs to `window`: a pop-up is a window of its own whose parent chain leads to
// the control that opened it.
bool BelongsTo(const QWidget* widget, const QWidget* window) {
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (current == window) return true;
    }
    return false;
}

}  // namespace

bool Notices::FitsOnOneLine(std::string_view text) {
    const QFontMetrics metrics(QApplication::font("QLabel"));
    const int room = DefaultWidth - NoticeMargins.left() - NoticeMargins.right();
    const QString shown = detail::ToQString(text);
    return metrics.elidedText(shown, Qt::ElideRight, room) == shown;  // as the notice cuts it
}

struct Window::Impl {
    QPointer<QWidget> Widget;
    QPointer<NoticeLabel> StandingLabel;
    QPointer<NoticeLabel> PageLabel;
    QPointer<NoticeLabel> LatestLabel;
    std::shared_ptr<Page> Content;
    bool ShownBefore = false;
    int NoticeListener = 0;

    void ShowNotices() const {
        if (StandingLabel) StandingLabel->ShowNotice(Notices::Standing(), false);
        if (PageLabel) PageLabel->ShowNotice(Notices::ForPage(), false);
        if (LatestLabel) LatestLabel->ShowNotice(Notices::Latest(), Notices::LatestOnOneLine());
    }
};

Window::Window(std::shared_ptr<Page> page) : impl_(std::make_unique<Impl>()) {
    if (!page || !page->Core().Widget) throw std::invalid_argument("a window needs a page");
    auto widget = std::make_unique<QWidget>();
    auto* const layout = new QVBoxLayout(widget.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(page->Core().Widget.data(), 1);
    impl_->StandingLabel = MakeNoticeLabel(widget.get(), StandingBackground, StandingText);
    impl_->PageLabel = MakeNoticeLabel(widget.get(), PageBackground, PageText);
    impl_->LatestLabel = MakeNoticeLabel(widget.get(), LatestBackground, LatestText);
    layout->addWidget(impl_->StandingLabel.data());
    layout->addWidget(impl_->PageLabel.data());
    layout->addWidget(impl_->LatestLabel.data());
    widget->setWindowTitle(page->Core().Widget->windowTitle());
    widget->resize(DefaultWidth, DefaultHeight);
    impl_->Widget = widget.release();  // owned by the window
    impl_->Content = std::move(page);
    impl_->ShowNotices();
    impl_->NoticeListener = detail::AddNoticeListener([impl = impl_.get()] { impl->ShowNotices(); });
}

Window::~Window() {
    detail::RemoveNoticeListener(impl_->NoticeListener);
    // The page keeps its widget; only the window's own goes.
    if (QWidget* const pageWidget = impl_->Content->Core().Widget.data()) pageWidget->setParent(nullptr);
    detail::DisposeObject(impl_->Widget.data());
}

const std::shared_ptr<Page>& Window::Content() const { return impl_->Content; }

void Window::Show() {
    if (!impl_->Widget) return;
    impl_->Widget->show();
    if (!impl_->ShownBefore) {
        impl_->ShownBefore = true;
        impl_->Content->ShownFirstTime();
    }
}

void Window::Hide() {
    if (impl_->Widget) impl_->Widget->hide();
}

bool Window::IsVisible() const { return impl_->Widget && impl_->Widget->isVisible(); }

void Window::Resize(int width, int height) {
    if (impl_->Widget) impl_->Widget->resize(width, height);
}

std::vector<std::string> Window::ShownNotices() const {
    std::vector<std::string> shown;
    for (const QLabel* const label :
         {impl_->StandingLabel.data(), impl_->PageLabel.data(), impl_->LatestLabel.data()}) {
        if (label && label->isVisibleTo(impl_->Widget.data())) {
            QString text = label->text();
            text.remove(QChar(0x200B));
            shown.push_back(detail::ToStdString(text));
        }
    }
    return shown;
}

bool Window::SaveScreenshot(const std::string& pngPath) const {
    QWidget* const widget = impl_->Widget.data();
    if (!widget) return false;
    // Texts changed by the last handler are laid out only when the event loop runs; without this a
    // grown label would be grabbed still cut to its old size.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QImage shot = widget->grab().toImage();
    {
        QPainter painter(&shot);
        const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
        for (QWidget* const popup : QApplication::topLevelWidgets()) {
            if (popup == widget || !popup->isVisible() || popup->windowType() != Qt::Popup) continue;
            if (!BelongsTo(popup, widget)) continue;
            painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - origin, popup->grab());
        }
    }
    return shot.save(detail::ToQString(pngPath), "PNG");
}

}  // namespace quillmere::toolkit
