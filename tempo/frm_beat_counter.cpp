#include "tempo/frm_beat_counter.h"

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
#include "wave/wave_chooser.h"

namespace pulsoro {
namespace {

constexpr int kSpaceKey = 32;

} // namespace

frmBeatCounter::frmBeatCounter(const MainWindowServices &services, DrumloMod &module, SplashPanel &frmSplash)
    : SkinWindow(skin::mainWindowLayout(), skin::pictures::kMainSkin, Qt::Window | Qt::FramelessWindowHint),
      services_(services),
      module_(module),
      frmSplash_(frmSplash)
{
    setFixedSize(skin::kMainClientWidth / skin::kTwipsPerPixel, skin::kMainClientHeight / skin::kTwipsPerPixel);
    setWindowIcon(QIcon(QString::fromLatin1(skin::pictures::kWindowIcon)));

    image("imgPush").onMouseDown = [this](const skin::MouseArgs &e) { imgPush_MouseDown(e.button, e.shift, e.x, e.y); };
    image("imgPush").onMouseUp = [this](const skin::MouseArgs &e) { imgPush_MouseUp(e.button, e.shift, e.x, e.y); };
    for (int i : {0, 1}) {
        image("imgSteuerung", i).onMouseDown = [this](const skin::MouseArgs &e) { imgSteuerung_MouseDown(e.index); };
        image("imgSteuerung", i).onMouseUp = [this](const skin::MouseArgs &e) { imgSteuerung_MouseUp(e.index); };
    }
    image("imgInfo").onMouseDown = [this](const skin::MouseArgs &) { imgInfo_MouseDown(); };
    image("imgInfo").onMouseUp = [this](const skin::MouseArgs &) { imgInfo_MouseUp(); };

    frmSplash_.setToolTipSwitch([this](bool bEin) { SetToolTips(bEin); });
    watchScreens();
}

void frmBeatCounter::Form_Load()
{
    services_.windowText.setWindowText(this, QStringLiteral("Pulsoro!"));
    sLastPath = settings::readLastPath(services_.settings);
    module_.bBubbleHelp = settings::readBubbleHelp(services_.settings);
    if (module_.bBubbleHelp) {
        SetToolTips(true);
        frmSplash_.window().label("lblBeschriftung").setCaption(QString::fromLatin1(kBubbleHelpOnCaption));
    } else {
        SetToolTips(false);
        frmSplash_.window().label("lblBeschriftung").setCaption(QString::fromLatin1(kBubbleHelpOffCaption));
    }
    if (!placed_) {
        centreOnScreen(screen());
        placed_ = true;
    }
    show();
}

void frmBeatCounter::centreOnScreen(const QScreen *on)
{
    const QRect area = on->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void frmBeatCounter::watchScreens()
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

void frmBeatCounter::watchScreen(QScreen *watched)
{
    connect(watched, &QScreen::geometryChanged, this,
            [this] { QMetaObject::invokeMethod(this, [this] { placeAgainIfOffScreen(); }, Qt::QueuedConnection); });
}

void frmBeatCounter::placeAgainIfOffScreen()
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

void frmBeatCounter::ProgrammBeenden()
{
    module_.PlayWave(QString());
    settings::writeLastPath(services_.settings, sLastPath);
    settings::writeBubbleHelp(services_.settings, module_.bBubbleHelp);
    services_.settings.flush();
    close();
    services_.process.endProcess();
}

void frmBeatCounter::SetToolTips(bool bEin)
{
    if (bEin) {
        image("imgSteuerung", 0).setToolTipText(QStringLiteral("Minimize"));
        image("imgSteuerung", 1).setToolTipText(QStringLiteral("Quit"));
        label("lblBeatDisplay").setToolTipText(QStringLiteral("Current beats per minute"));
        image("imgInfo").setToolTipText(QStringLiteral("About Pulsoro"));
        image("imgPush").setToolTipText(QStringLiteral("Left button or space -> 'klick', right button -> select wavfile"));
        return;
    }
    // A control that cannot carry a tooltip refuses; the sweep goes on.
    for (int i = 0; i < controlCount(); ++i)
        control(i).setToolTipText(QString());
    SplashWindow &panel = frmSplash_.window();
    for (int i = 0; i < panel.controlCount(); ++i)
        panel.control(i).setToolTipText(QString());
}

void frmBeatCounter::Form_Unload()
{
    module_.PlayWave(QString());
}

void frmBeatCounter::closeEvent(QCloseEvent *e)
{
    if (!unloaded_) {
        unloaded_ = true;
        Form_Unload();
    }
    e->accept();
}

void frmBeatCounter::formMouseDown(const skin::MouseArgs &e)
{
    if (e.button == skin::kLeftButton) {
        sgGrabX = e.x;
        sgGrabY = e.y;
    }
}

void frmBeatCounter::formMouseMove(const skin::MouseArgs &e)
{
    if (e.button != skin::kLeftButton)
        return;
    // The window's left and top as this event saw them. Under a compositor
    // the last move may still be on its way, so the window's own idea of
    // its place (leftTwips) can be ahead of the event's coordinates, and the
    // window would run ahead of the pointer.
    const float left = e.screenX - e.x;
    const float top = e.screenY - e.y;
    const float newLeft = e.x - sgGrabX + left;
    const float newTop = e.y - sgGrabY + top;
    moveTwips(newLeft, newTop);
    QCoreApplication::processEvents();
}

void frmBeatCounter::formKeyDown(int keyCode, int)
{
    if (keyCode == kSpaceKey)
        imgPush_MouseDown(skin::kLeftButton, 0, 0, 0);
}

void frmBeatCounter::formKeyUp(int keyCode, int)
{
    if (keyCode == kSpaceKey)
        imgPush_MouseUp(skin::kLeftButton, 0, 0, 0);
}

void frmBeatCounter::imgPush_MouseDown(int button, int, float, float)
{
    // While a tap is held every press counts for nothing, the right one too.
    if (bPushed)
        return;
    if (button == skin::kLeftButton)
        measureTap();
    else if (button == skin::kRightButton)
        chooseWaveFile(this, module_, services_.dialog, services_.messageBox, sLastPath);
}

void frmBeatCounter::measureTap()
{
    image("imgPush").setPicture(image("imgPushSource").picture());
    image("imgInfo").setPicture(image("imgInfoSource", 0).picture());
    bPushed = true;

    const std::uint32_t now = services_.clock.timeGetTime();
    const std::uint32_t interval = tap::interval(now, lLastTime);
    const auto tempo = tap::tempo(interval);
    // Two taps within one tick of the clock: this one is not measured, and
    // the next is timed from the tap before it.
    if (!tempo) {
        if (traceTaps_)
            std::fprintf(stderr, "pulsoro: tap at %u ms, interval 0 ms, not measured\n", now);
        return;
    }
    const bool shown = tap::shows(*tempo, lLastBeat);
    if (shown)
        label("lblBeatDisplay").setCaption(QString::number(*tempo));
    if (traceTaps_)
        std::fprintf(stderr, "pulsoro: tap at %u ms, interval %u ms, tempo %d%s\n", now, interval, *tempo,
                     shown ? ", shown" : "");

    // The next interval starts after the display was updated.
    lLastTime = static_cast<std::int32_t>(services_.clock.timeGetTime());
    lLastBeat = *tempo;
}

void frmBeatCounter::imgPush_MouseUp(int, int, float, float)
{
    bPushed = false;
    image("imgPush").clearPicture();
    image("imgInfo").clearPicture();
}

void frmBeatCounter::imgSteuerung_MouseDown(int index)
{
    image("imgControl").setPicture(image("imgControlSource", index).picture());
}

void frmBeatCounter::imgSteuerung_MouseUp(int index)
{
    image("imgControl").clearPicture();
    if (index == 0)
        setWindowState(windowState() | Qt::WindowMinimized);
    else if (index == 1)
        ProgrammBeenden();
}

void frmBeatCounter::imgInfo_MouseDown()
{
    image("imgInfo").setPicture(image("imgInfoSource", 2).picture());
}

void frmBeatCounter::imgInfo_MouseUp()
{
    image("imgInfo").setPicture(image("imgInfoSource", 0).picture());
    if (frmSplash_.isShown())
        frmSplash_.unload();
    else
        frmSplash_.show();
}

} // namespace pulsoro
