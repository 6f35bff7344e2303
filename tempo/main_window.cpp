#include "tempo/main_window.h"

#include <cstdio>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QRegion>
#include <QScreen>

#include "settings/settings_store.h"
#include "skin/layouts.h"
#include "tempo/tap_meter.h"
#include "wave/play_wave.h"
#include "wave/wave_chooser.h"

namespace pulsoro {
namespace {

constexpr int kSpaceKey = 32;

} // namespace

MainWindow::MainWindow(const MainWindowServices &services, AboutPanel &aboutPanel)
    : SkinWindow(skin::mainWindowLayout(), skin::pictures::kMainSkin, Qt::Window | Qt::FramelessWindowHint),
      services_(services),
      aboutPanel_(aboutPanel)
{
    setFixedSize(skin::kMainClientWidth / skin::kTwipsPerPixel, skin::kMainClientHeight / skin::kTwipsPerPixel);
    // Every size, so that a taskbar or title bar shows a drawn picture, not
    // one scaled from another size.
    QIcon icon;
    for (const char *picture : skin::pictures::kWindowIcons)
        icon.addFile(QString::fromLatin1(picture));
    setWindowIcon(icon);

    image("tapButton").onMouseDown = [this](const skin::MouseArgs &e) { tapButtonPressed(e.button, e.shift, e.x, e.y); };
    image("tapButton").onMouseUp = [this](const skin::MouseArgs &e) { tapButtonReleased(e.button, e.shift, e.x, e.y); };
    for (int i : {0, 1}) {
        image("windowButtons", i).onMouseDown = [this](const skin::MouseArgs &e) { windowButtonPressed(e.index); };
        image("windowButtons", i).onMouseUp = [this](const skin::MouseArgs &e) { windowButtonReleased(e.index); };
    }
    image("infoButton").onMouseDown = [this](const skin::MouseArgs &) { infoButtonPressed(); };
    image("infoButton").onMouseUp = [this](const skin::MouseArgs &) { infoButtonReleased(); };

    aboutPanel_.setToolTipSwitch([this](bool on) { setToolTips(on); });
    watchScreens();
}

void MainWindow::load()
{
    services_.windowText.setWindowText(this, QStringLiteral("Pulsoro!"));
    lastFolder = settings::readLastPath(services_.settings);
    aboutPanel_.setBubbleHelp(settings::readBubbleHelp(services_.settings));
    if (aboutPanel_.bubbleHelp()) {
        setToolTips(true);
        aboutPanel_.window().label("bubbleHelpSwitch").setCaption(QString::fromLatin1(kBubbleHelpOnCaption));
    } else {
        setToolTips(false);
        aboutPanel_.window().label("bubbleHelpSwitch").setCaption(QString::fromLatin1(kBubbleHelpOffCaption));
    }
    if (!placed_) {
        centreOnScreen(screen());
        placed_ = true;
    }
    show();
}

void MainWindow::centreOnScreen(const QScreen *on)
{
    const QRect area = on->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void MainWindow::watchScreens()
{
    // Queued: when a screen goes, Qt is still moving its windows to another
    // one as it says so, and the list of screens is not yet final.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *added) {
        watchScreen(added);
        QMetaObject::invokeMethod(this, [this] { placeAgainIfOffScreen(); }, Qt::QueuedConnection);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        QMetaObject::invokeMethod(this, [this] { placeAgainIfOffScreen(); }, Qt::QueuedConnection);
    });
    for (QScreen *each : QGuiApplication::screens())
        watchScreen(each);
}

void MainWindow::watchScreen(QScreen *watched)
{
    connect(watched, &QScreen::geometryChanged, this,
            [this] { QMetaObject::invokeMethod(this, [this] { placeAgainIfOffScreen(); }, Qt::QueuedConnection); });
}

void MainWindow::placeAgainIfOffScreen()
{
    // Only a window placed once is placed again; a drag may leave it partly
    // off the screens, and it stays so until the screens change.
    if (!placed_ || unloaded_)
        return;
    // Centred on its own screen as at start, or on the main one when its
    // own has no room.
    QRegion screens;
    const QScreen *target = nullptr;
    for (const QScreen *each : QGuiApplication::screens()) {
        if (each->geometry().isEmpty())
            continue;
        screens += each->geometry();
        if (!target || each == QGuiApplication::primaryScreen())
            target = each;
    }
    if (screen() && !screen()->geometry().isEmpty())
        target = screen();
    // No screen to show it on: it waits where it is for one to come.
    if (!target)
        return;
    const QRect here = frameGeometry();
    if (screens.intersected(here) == QRegion(here))
        return;
    centreOnScreen(target);
}

void MainWindow::quit()
{
    playWave(services_.player, QString());
    settings::writeLastPath(services_.settings, lastFolder);
    settings::writeBubbleHelp(services_.settings, aboutPanel_.bubbleHelp());
    services_.settings.flush();
    close();
    services_.process.endProcess();
}

void MainWindow::setToolTips(bool on)
{
    if (on) {
        image("windowButtons", 0).setToolTipText(QStringLiteral("Minimize"));
        image("windowButtons", 1).setToolTipText(QStringLiteral("Quit"));
        label("tempoDisplay").setToolTipText(QStringLiteral("Current beats per minute"));
        image("infoButton").setToolTipText(QStringLiteral("About Pulsoro"));
        image("tapButton").setToolTipText(QStringLiteral("Left button or space -> 'klick', right button -> select wavfile"));
        return;
    }
    // A control that cannot carry a tooltip refuses; the sweep goes on.
    for (int i = 0; i < controlCount(); ++i)
        control(i).setToolTipText(QString());
    AboutWindow &panel = aboutPanel_.window();
    for (int i = 0; i < panel.controlCount(); ++i)
        panel.control(i).setToolTipText(QString());
}

void MainWindow::unloadStep()
{
    playWave(services_.player, QString());
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    if (!unloaded_) {
        unloaded_ = true;
        unloadStep();
    }
    e->accept();
}

void MainWindow::faceMousePressed(const skin::MouseArgs &e)
{
    if (e.button == skin::kLeftButton) {
        grabX = e.x;
        grabY = e.y;
    }
}

void MainWindow::faceMouseMoved(const skin::MouseArgs &e)
{
    if (e.button != skin::kLeftButton)
        return;
    // The window's left and top as this event saw them. Under a compositor
    // the last move may still be on its way, so the window's own idea of
    // its place (leftTwips) can be ahead of the event's coordinates, and the
    // window would run ahead of the pointer.
    const float left = e.screenX - e.x;
    const float top = e.screenY - e.y;
    const float newLeft = e.x - grabX + left;
    const float newTop = e.y - grabY + top;
    moveTwips(newLeft, newTop);
    QCoreApplication::processEvents();
}

void MainWindow::keyWentDown(int keyCode, int)
{
    if (keyCode == kSpaceKey)
        tapButtonPressed(skin::kLeftButton, 0, 0, 0);
}

void MainWindow::keyWentUp(int keyCode, int)
{
    if (keyCode == kSpaceKey)
        tapButtonReleased(skin::kLeftButton, 0, 0, 0);
}

void MainWindow::tapButtonPressed(int button, int, float, float)
{
    // While a tap is held every press counts for nothing, the right one too.
    if (held)
        return;
    if (button == skin::kLeftButton)
        measureTap();
    else if (button == skin::kRightButton)
        chooseWaveFile(this, services_.player, services_.dialog, services_.messageBox, lastFolder);
}

void MainWindow::measureTap()
{
    image("tapButton").setPicture(image("tapPressedPicture").picture());
    image("infoButton").setPicture(image("infoPictures", 0).picture());
    held = true;

    const std::uint32_t now = services_.clock.nowMs();
    const std::uint32_t interval = tap::interval(now, lastTapMs);
    const auto tempo = tap::tempo(interval);
    // Two taps within one tick of the clock: this one is not measured, and
    // the next is timed from the tap before it.
    if (!tempo) {
        if (traceTaps_)
            std::fprintf(stderr, "pulsoro: tap at %u ms, interval 0 ms, not measured\n", now);
        return;
    }
    const bool shown = tap::shows(*tempo, lastTempo);
    if (shown)
        label("tempoDisplay").setCaption(QString::number(*tempo));
    if (traceTaps_)
        std::fprintf(stderr, "pulsoro: tap at %u ms, interval %u ms, tempo %d%s\n", now, interval, *tempo,
                     shown ? ", shown" : "");

    // The next interval starts after the display was updated.
    lastTapMs = static_cast<std::int32_t>(services_.clock.nowMs());
    lastTempo = *tempo;
}

void MainWindow::tapButtonReleased(int, int, float, float)
{
    held = false;
    image("tapButton").clearPicture();
    image("infoButton").clearPicture();
}

void MainWindow::windowButtonPressed(int index)
{
    image("pressedWindowButton").setPicture(image("windowButtonPictures", index).picture());
}

void MainWindow::windowButtonReleased(int index)
{
    image("pressedWindowButton").clearPicture();
    if (index == 0)
        setWindowState(windowState() | Qt::WindowMinimized);
    else if (index == 1)
        quit();
}

void MainWindow::infoButtonPressed()
{
    image("infoButton").setPicture(image("infoPictures", 2).picture());
}

void MainWindow::infoButtonReleased()
{
    image("infoButton").setPicture(image("infoPictures", 0).picture());
    if (aboutPanel_.isShown())
        aboutPanel_.unload();
    else
        aboutPanel_.show();
}

} // namespace pulsoro
