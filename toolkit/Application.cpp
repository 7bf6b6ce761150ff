#include "toolkit/Application.h"

#include <QApplication>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "toolkit/detail/LayoutLoading.h"

namespace quillmere::toolkit {

void Application::SetMainPage(std::shared_ptr<Page> page) { mainPage_ = std::move(page); }

void Application::LoadLayoutFromSource(std::string_view typeName) {
    const std::unique_ptr<QWidget> root = detail::LoadLayoutDescription(typeName);
    // The description's widget itself is never shown; what it sets for the application is kept.
    auto* const application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application && !root->styleSheet().isEmpty()) application->setStyleSheet(root->styleSheet());
}

}  // namespace quillmere::toolkit
