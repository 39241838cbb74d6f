#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the session's timers need one
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
