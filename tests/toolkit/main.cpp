#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "toolkit/Testing.h"
#include "toolkit/Toolkit.h"

int main(int argc, char** argv) {
    // Headless unless told otherwise; test discovery runs this without the test environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    quillmere::toolkit::Initialize();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    quillmere::toolkit::ProcessEvents();
    return result;
}
