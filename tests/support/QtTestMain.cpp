// Test main for tests that create widgets: one QApplication for the whole program.
#include <gtest/gtest.h>
#include <QApplication>

#include "support/ThreadsSettled.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    orvane::testing_support::WaitForOtherThreadsToEnd();
    return result;
}
