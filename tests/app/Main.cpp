// The widget tests need one QApplication for the whole program, made before any test runs.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/DeferredWebView.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    // The web engine is tried by the process tests; here it would only slow every test down.
    TDeferredWebView::SetEngineAllowed(false);
    return RUN_ALL_TESTS();
}
