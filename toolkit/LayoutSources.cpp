#include "toolkit/LayoutSources.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QWidget>
#include <QtUiTools/QUiLoader>
#include <stdexcept>
#include <map>

#include "toolkit/EmbeddedResources.h"
#include "toolkit/detail/LayoutLoading.h"
#include "toolkit/detail/QtText.h"
#include "toolkit/detail/WrappingLabel.h"

namespace quillmere::toolkit {
namespace {

std::map<std::string, std::string, std::less<>>& Registered() {
    static std::map<std::string, std::string, std::less<>> registered;
    return registered;
}

// Loads a description with the toolkit's own label widget in place of Qt's, so that a loaded label
// wraps as one made in code.
class Loader : public QUiLoader {
  public:
    using QUiLoader::QUiLoader;

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        if (className != QStringLiteral("QLabel")) return QUiLoader::createWidget(className, parent, name);
        auto* const label = new detail::WrappingLabel(parent);
        label->setObjectName(name);
        return label;
    }
};

}  // namespace

bool LayoutSources::HasDescription(std::string_view typeName) { return LocationOf(typeName).has_value(); }

std::optional<std::string> LayoutSources::LocationOf(std::string_view typeName) {
    if (typeName.empty()) return std::nullopt;
    if (const auto found = Registered().find(typeName); found != Registered().end()) return found->second;
    std::string resource = EmbeddedResourcePath("layouts/" + std::string(typeName) + ".ui");
    if (QFile::exists(detail::ToQString(resource))) return resource;
    return std::nullopt;
}

void LayoutSources::Register(std::string typeName, std::string location) {
    Registered().insert_or_assign(std::move(typeName), std::move(location));
}

void LayoutSources::Unregister(std::string_view typeName) {
    if (const auto found = Registered().find(typeName); found != Registered().end()) Registered().erase(found);
}

namespace detail {

std::unique_ptr<QWidget> LoadLayoutDescription(std::string_view typeName) {
    const std::optional<std::string> location = LayoutSources::LocationOf(typeName);
    if (!location) throw std::runtime_error("no layout description for " + std::string(typeName));
    QFile file(ToQString(*location));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the layout description for " + std::string(typeName));
    }
    // A loader loads Qt Designer's widget plugins from the library paths as it is made, and they
    // bring Qt Quick and QML into the process; our layouts use only standard widgets, so the loader
    // is made while there are no library paths, and keeps no plugin path.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    Loader loader;
    QCoreApplication::setLibraryPaths(libraryPaths);
    std::unique_ptr<QWidget> root(loader.load(&file));
    if (!root) {
        throw std::runtime_error("cannot load the layout description for " + std::string(typeName) + ": " +
                                 ToStdString(loader.errorString()));
    }
    return root;
}

}  // namespace detail
}  // namespace quillmere::toolkit
