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
    // End the way the program does (app/main.cpp): the static teardown of
    // Qt's sound backend can abort inside libpulse while the server's late
    // notices are still handled. The leak check runs first, by hand.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}
