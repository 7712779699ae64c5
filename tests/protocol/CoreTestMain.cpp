// Test main for tests that run an event loop but need no display: one QCoreApplication.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/ThreadsSettled.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    orvane::testing_support::WaitForOtherThreadsToEnd();
    return result;
}
