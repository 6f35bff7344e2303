// The main window with fake services, and helpers to drive and read it.
#pragma once

#include <memory>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "skin/layouts.h"
#include "support/fake_services.h"
#include "wave/play_wave.h"

namespace pulsoro::testing {

// Qt remembers held buttons across windows: a test that ends with a button
// down would change what the next test's presses mean.
inline void releaseAllButtons(QWindow *window)
{
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (QGuiApplication::mouseButtons() & b)
            QTest::mouseRelease(window, b, {}, QPoint(1, 1));
}

class MainWindowFixture : public ::testing::Test, public FakeServices {
protected:
    void SetUp() override
    {
        for (auto *j : {&player.journal, &dialog.journal, &messageBox.journal, &settings.journal, &process.journal})
            *j = &journal;
        // A system that has been up for a while: the first tap reads 0 BPM.
        clock.now = 100'000;
    }

    void TearDown() override
    {
        if (window)
            releaseAllButtons(handle());
        window.reset();
        // Windows closed in handlers are deleted by the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MainWindow &start()
    {
        window = std::make_unique<MainWindow>(mainWindowServices(), aboutPanel);
        window->start();
        return *window;
    }

    QWindow *handle() { return window->windowHandle(); }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(handle(), b, {}, p); }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(handle(), b, {}, p); }
    void click(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        press(p, b);
        release(p, b);
    }
    void moveTo(QPoint p) { QTest::mouseMove(handle(), p); }

    // The widget that takes the mouse at a pixel of the main window.
    QWidget *controlAt(QPoint p) { return window->childAt(p); }

    // What the window shows in a rectangle of its client area.
    QImage shown(QRect r) { return window->grab(r).toImage().convertToFormat(QImage::Format_RGB32); }
    static QImage picture(const char *resource)
    {
        return QImage(QString::fromLatin1(resource)).convertToFormat(QImage::Format_RGB32);
    }
    static QImage crop(const char *resource, QRect r) { return picture(resource).copy(r); }

    // Opens the about panel with the info button and closes it from inside
    // its own handler, by a key, the given number of times; after each
    // cycle, once the closed window is deleted, calls afterEach(cycle).
    template <typename AfterEach>
    void cycleAboutPanel(int cycles, AfterEach afterEach)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < cycles; ++i) {
            QTest::mouseClick(handle(), Qt::LeftButton, {}, skin::kMainLayout.infoButton.place.center());
            ASSERT_TRUE(aboutPanel.window().isVisible()) << "cycle " << i;
            QKeyEvent key(QEvent::KeyPress, Qt::Key_X, {}, QStringLiteral("x"));
            QCoreApplication::sendEvent(&aboutPanel.window(), &key);
            ASSERT_FALSE(aboutPanel.exists()) << "cycle " << i;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            afterEach(i);
        }
    }

    QStringList journal;
    std::unique_ptr<MainWindow> window;
};

} // namespace pulsoro::testing
