#include "toolkit/Window.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <stdexcept>

#include "toolkit/detail/PageCore.h"
#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {

struct Window::Impl {
    QPointer<QWidget> Widget;
    std::shared_ptr<Page> Content;
    bool ShownBefore = false;
};

Window::Window(std::shared_ptr<Page> page) : impl_(std::make_unique<Impl>()) {
    if (!page || !page->Core().Widget) throw std::invalid_argument("a window needs a page");
    auto widget = std::make_unique<QWidget>();
    auto* const layout = new QVBoxLayout(widget.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page->Core().Widget.data());
    widget->setWindowTitle(page->Core().Widget->windowTitle());
    widget->resize(390, 700);  // about a phone's screen
    impl_->Widget = widget.release();  // owned by the window
    impl_->Content = std::move(page);
}

Window::~Window() {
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

bool Window::SaveScreenshot(const std::string& pngPath) const {
    if (!impl_->Widget) return false;
    // Texts changed by the last handler are laid out only when the event loop runs; without this a
    // grown label would be grabbed still cut to its old size.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return impl_->Widget->grab().save(detail::ToQString(pngPath), "PNG");
}

}  // namespace quillmere::toolkit
