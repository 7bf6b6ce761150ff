#pragma once

#include <string>
#include <vector>

namespace quillmere::toolkit {

// The application's own embedded resources: the names under the resource prefix ":/quillmere/",
// relative to it ("layouts/MainMenuPage.ui", "menu.png"), sorted.
std::vector<std::string> EmbeddedResourceNames();
// The full resource path of a name (":/quillmere/<name>").
std::string EmbeddedResourcePath(const std::string& name);

}  // namespace quillmere::toolkit

// Resources compiled into a static library are dropped by the linker unless something refers to
// them. Write QUILLMERE_DECLARE_RESOURCES(app); at global scope and call QUILLMERE_INIT_RESOURCES(app)
// at start-up (for the resources of app.qrc); the same as Qt's Q_INIT_RESOURCE, without Qt headers.
#define QUILLMERE_DECLARE_RESOURCES(name) int qInitResources_##name()
#define QUILLMERE_INIT_RESOURCES(name) (::qInitResources_##name())
