/*
 * Lists the files compiled in under the application's resource prefix and turns their names back
 * into full paths.
 */
#include "toolkit/EmbeddedResources.h"

#include <QDir>
#include <QDirIterator>
#include <algorithm>

#include "toolkit/detail/QtText.h"

namespace quillmere::toolkit {
namespace {
const QString Prefix = QStringLiteral(":/quillmere/");
}

std::vector<std::string> EmbeddedResourceNames() {
    std::vector<std::string> names;
    QDirIterator files(Prefix, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) names.push_back(detail::ToStdString(files.next().mid(Prefix.size())));
    // Sorted here because QDirIterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

// Only joins the strings; whether such a resource exists is not checked.
std::string EmbeddedResourcePath(const std::string& name) { return detail::ToStdString(Prefix) + name; }

}  // namespace quillmere::toolkit
