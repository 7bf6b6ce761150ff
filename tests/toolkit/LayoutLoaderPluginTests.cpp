#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QCoreApplication>
#include <QStringList>

#include "toolkit/ContentPage.h"
#include "toolkit/Testing.h"

namespace quillmere::toolkit {
namespace {

// Whether the shared library is already mapped into this process (it is not loaded by asking).
bool IsLoaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// Qt Designer's widget plugins would bring Qt Quick and QML into the process; the layouts use only
// standard widgets, so loading one loads none of them, and leaves the application's library paths
// (where image format and platform plugins are found) as they were.
TEST(LayoutLoaderTest, LoadsLayoutsWithoutDesignerPlugins) {
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    {
        ContentPage page;
        page.LoadLayoutFromSource("TestMenuPage");
    }
    ProcessEvents();
    for (const char* library : {"libQt6Quick.so.6", "libQt6Qml.so.6", "libQt6QuickWidgets.so.6"})
        EXPECT_FALSE(IsLoaded(library)) << library;
    EXPECT_EQ(QCoreApplication::libraryPaths(), libraryPaths);
}

}  // namespace
}  // namespace quillmere::toolkit
