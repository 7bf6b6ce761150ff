#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "toolkit/EmbeddedResources.h"
#include "toolkit/Testing.h"

// The application's resources live in a static library; the pages under test need them linked in.
QUILLMERE_DECLARE_RESOURCES(app);

// Page tests build real pages, so the whole executable runs inside one Qt application object. It
// needs no display: the offscreen platform is used unless QT_QPA_PLATFORM names another (test
// discovery runs this executable without the test environment).
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QUILLMERE_INIT_RESOURCES(app);
    const int result = RUN_ALL_TESTS();
    // Widgets dropped inside event handlers are deleted here, before the application object goes.
    quillmere::toolkit::ProcessEvents();
    return result;
}
