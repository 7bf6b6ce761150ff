#include "toolkit/Application.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <QtUiTools/QUiLoader>
#include <stdexcept>
#include <string>

#include "toolkit/LayoutSources.h"
#include "toolkit/detail/QtText.h"

namespace quillmere::toolkit {

void Application::SetMainPage(std::shared_ptr<Page> page) { mainPage_ = std::move(page); }

void Application::LoadLayoutFromSource(std::string_view typeName) {
    const std::optional<std::string> location = LayoutSources::LocationOf(typeName);
    if (!location) throw std::runtime_error("no layout description for " + std::string(typeName));
    QFile file(detail::ToQString(*location));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the layout description for " + std::string(typeName));
    }
    QUiLoader loader;
    const std::unique_ptr<QWidget> root(loader.load(&file));
    if (!root) {
        throw std::runtime_error("cannot load the layout description for " + std::string(typeName) + ": " +
                                 detail::ToStdString(loader.errorString()));
    }
    // The description's widget itself is never shown; what it sets for the application is kept.
    auto* const application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application && !root->styleSheet().isEmpty()) application->setStyleSheet(root->styleSheet());
}

}  // namespace quillmere::toolkit
