// The widget tests need one QApplication for the whole program, made before any test runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/window/DeferredWebView.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // The window reads and writes the user's setting file; the tests get a folder of their own,
    // set before anything asks where the configuration lives.
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    // The tests' own input method stands in for IBus or Fcitx; it takes nothing until a test
    // switches it on.
    ::setenv("QT_PLUGIN_PATH", MORVANE_TEST_PLUGINS, 1);
    ::setenv("QT_IM_MODULE", "morvanetestkana", 1);
    QApplication app(argc, argv);
    // The web engine is tried by the process tests; here it would only slow every test down.
    TDeferredWebView::SetEngineAllowed(false);
    return RUN_ALL_TESTS();
}
