#include "toolkit/detail/PageCore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPalette>

#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit::detail {
namespace {

// Qt's scroll area fits its content to itself only when it is resized: a content whose texts grew
// afterwards would be squeezed into its old height, its labels cut. This one fits it again each time
// the content's layout has taken its new size (the scroll area watches its content's events).
class ContentScroller : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            QEvent request(QEvent::LayoutRequest);
            QScrollArea::event(&request);
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace

void PageCoreDeleter::operator()(PageCore* core) const { std::unique_ptr<PageCore> owned(core); }

PageCore::PageCore() = default;

PageCore::~PageCore() {
    Context.reset();
    DisposeObject(Widget.data());
}

PageCorePtr PageCore::ForContentPage() {
    auto core = std::make_unique<PageCore>();
    auto widget = std::make_unique<QWidget>();
    auto* const body = new QVBoxLayout(widget.get());
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    auto* const bar = new QWidget(widget.get());
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
    bar->setPalette(palette);
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* const row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);
    auto* const back = new QPushButton(QStringLiteral("< Back"), bar);
    back->setFlat(true);
    back->hide();
    auto* const title = new QLabel(bar);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    auto* const toolbar = new QHBoxLayout();
    row->addWidget(back);
    row->addWidget(title, 1);
    row->addLayout(toolbar);
    bar->hide();  // shown while the page is on a navigation stack
    body->addWidget(bar);

    auto* const scroller = new ContentScroller(widget.get());
    scroller->setFrameShape(QFrame::NoFrame);
    // The content takes the page's width (a text wraps rather than widening the page) and at least
    // its height (so that its own stretches still share the room); taller content scrolls.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->addWidget(scroller, 1);

    core->TitleBar = bar;
    core->BackButton = back;
    core->TitleLabel = title;
    core->ToolbarRow = toolbar;
    core->Body = body;
    core->Scroller = scroller;
    core->Widget = widget.release();  // owned by the core
    return PageCorePtr(core.release());
}

PageCorePtr PageCore::ForNavigationPage() {
    auto core = std::make_unique<PageCore>();
    auto stack = std::make_unique<QStackedWidget>();
    core->Stack = stack.get();
    core->Widget = stack.release();  // owned by the core
    return PageCorePtr(core.release());
}

}  // namespace quillmere::toolkit::detail
