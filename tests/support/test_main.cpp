// One QApplication per test binary; without a display tests run offscreen.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // End the way the program does (app/main.cpp), without the static
    // teardown: libpulse can still deliver a notice of a test's player while
    // Qt frees its connection, and that aborts. The leak check runs first, by
    // hand.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}
