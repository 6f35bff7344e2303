#include "tempo/main_window.h"

#include <cstdio>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include "settings/settings_store.h"
#include "skin/layouts.h"
#include "skin/picture.h"
#include "tempo/tap_meter.h"
#include "wave/play_wave.h"
#include "wave/wave_chooser.h"

namespace pulsoro {
namespace {

using skin::Button;
constexpr const skin::MainLayout &kLayout = skin::kMainLayout;

// The tap button lit, with the info button at rest where it lies on it: the
// lit picture has none, and the info button stays visible over it. One
// picture, so that a tap paints one.
QPixmap litTapButton(const QPixmap &lit)
{
    QPixmap composed = lit.copy();
    QPainter p(&composed);
    p.drawPixmap(kLayout.infoButton.place.topLeft() - kLayout.tapButton.place.topLeft(),
                 skin::loadPicture(kLayout.infoButton.restPicture));
    return composed;
}

} // namespace

MainWindow::MainWindow(const MainWindowServices &services, AboutPanel &aboutPanel)
    : SkinWindow(kLayout.face, Qt::Window | Qt::FramelessWindowHint),
      services_(services),
      aboutPanel_(aboutPanel),
      infoButton_(*this, kLayout.infoButton),
      quitSpot_(*this, kLayout.quitSpot),
      minimizeSpot_(*this, kLayout.minimizeSpot),
      tapButton_(*this, kLayout.tapButton, Button::Kind::OpensMenu),
      tempoDisplay_(*this, kLayout.tempoDisplay),
      minimizePressed_(skin::loadPicture(kLayout.minimizePressed)),
      quitPressed_(skin::loadPicture(kLayout.quitPressed))
{
    setFixedSize(kLayout.client);
    // Every size, so that a taskbar or title bar shows a drawn picture, not
    // one scaled from another size.
    QIcon icon;
    for (const char *picture : skin::pictures::kWindowIcons)
        icon.addFile(QString::fromLatin1(picture));
    setWindowIcon(icon);
    stackTopmostFirst({&infoButton_, &quitSpot_, &minimizeSpot_, &tapButton_, &tempoDisplay_});

    tapButton_.setPressedPicture(litTapButton(tapButton_.pressedPicture()));
    tapButton_.onPress = [this](Qt::MouseButton b) { tapPressed(b); };
    tapButton_.onRelease = [this](Qt::MouseButton) { tapReleased(); };
    tapButton_.onShowMenu = [this] {
        tapPressed(Qt::RightButton);
        tapReleased();
    };
    // A hot spot acts on the release of any button, wherever the pointer
    // went meanwhile.
    minimizeSpot_.onPress = [this](Qt::MouseButton) { setWindowButtonLit(&minimizePressed_); };
    minimizeSpot_.onRelease = [this](Qt::MouseButton) {
        setWindowButtonLit(nullptr);
        setWindowState(windowState() | Qt::WindowMinimized);
    };
    quitSpot_.onPress = [this](Qt::MouseButton) { setWindowButtonLit(&quitPressed_); };
    quitSpot_.onRelease = [this](Qt::MouseButton) {
        setWindowButtonLit(nullptr);
        quit();
    };
    infoButton_.onPress = [this](Qt::MouseButton) { infoButton_.setLook(Button::Look::Pressed); };
    infoButton_.onRelease = [this](Qt::MouseButton) { infoReleased(); };

    aboutPanel_.setToolTipSwitch([this](bool on) { setToolTips(on); });
    watchScreens();
}

void MainWindow::start()
{
    services_.windowText.setWindowText(this, QStringLiteral("Pulsoro!"));
    lastFolder_ = settings::readLastPath(services_.settings);
    aboutPanel_.setBubbleHelp(settings::readBubbleHelp(services_.settings));
    // Either way the panel is made here, hidden.
    setToolTips(aboutPanel_.bubbleHelp());
    aboutPanel_.window().showBubbleHelp(aboutPanel_.bubbleHelp());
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
        QMetaObject::invokeMethod(
            this, [this] { placeAgainIfOffScreen(); }, Qt::QueuedConnection);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { placeAgainIfOffScreen(); }, Qt::QueuedConnection);
    });
    for (QScreen *each : QGuiApplication::screens())
        watchScreen(each);
}

void MainWindow::watchScreen(QScreen *watched)
{
    connect(watched, &QScreen::geometryChanged, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { placeAgainIfOffScreen(); }, Qt::QueuedConnection);
    });
}

void MainWindow::placeAgainIfOffScreen()
{
    // Only a window placed once is placed again; a drag may leave it partly
    // off the screens, and it stays so until the screens change.
    if (!placed_ || closed_)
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
    settings::writeLastPath(services_.settings, lastFolder_);
    settings::writeBubbleHelp(services_.settings, aboutPanel_.bubbleHelp());
    services_.settings.flush();
    close();
    services_.process.endProcess();
}

void MainWindow::setToolTips(bool on)
{
    if (on) {
        minimizeSpot_.setToolTip(QStringLiteral("Minimize"));
        quitSpot_.setToolTip(QStringLiteral("Quit"));
        tempoDisplay_.setToolTip(QStringLiteral("Current beats per minute"));
        infoButton_.setToolTip(QStringLiteral("About Pulsoro"));
        tapButton_.setToolTip(QStringLiteral("Left button or space -> 'klick', right button -> select wavfile"));
        return;
    }
    // Every control of both windows; this makes the panel when it is absent.
    for (QWidget *window : {static_cast<QWidget *>(this), static_cast<QWidget *>(&aboutPanel_.window())})
        for (QWidget *control : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            control->setToolTip(QString());
}

// Closed by any route: the sound stops. Only quit() writes the settings.
void MainWindow::closeEvent(QCloseEvent *e)
{
    if (!closed_) {
        closed_ = true;
        playWave(services_.player, QString());
    }
    e->accept();
}

void MainWindow::paintEvent(QPaintEvent *e)
{
    SkinWindow::paintEvent(e);
    if (windowButtonShown_) {
        QPainter p(this);
        p.drawPixmap(kLayout.windowButtons.topLeft(), *windowButtonShown_);
    }
}

void MainWindow::setWindowButtonLit(const QPixmap *picture)
{
    if (windowButtonShown_ == picture)
        return;
    windowButtonShown_ = picture;
    update(kLayout.windowButtons);
}

// Only presses on the bare face and on the window buttons' plate come here:
// the face drags the window, the plate does nothing.
void MainWindow::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    dragging_ = !kLayout.windowButtons.contains(e->position().toPoint());
    grab_ = e->position();
    if (!dragging_)
        return;
    // Wayland lets no client move its window: a drag from the bare face is
    // handed to the compositor, which then owns the pointer.
    if (e->buttons() == Qt::LeftButton && windowHandle() &&
        QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        windowHandle()->startSystemMove();
}

// The grabbed point stays under the pointer; nothing limits where the
// window goes. The further moves of the drag come as events of their own
// once this one returns.
void MainWindow::mouseMoveEvent(QMouseEvent *e)
{
    if (!dragging_ || e->buttons() != Qt::LeftButton)
        return;
    // The window's place as the pointer's screen and window positions give
    // it, not pos(): under a compositor the last move may still be on its
    // way, and the window would run ahead of the pointer.
    move((e->globalPosition() - grab_).toPoint());
}

// Space taps, whatever the modifiers; a held key repeats as release and
// press pairs, which count for nothing.
void MainWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat())
        tapPressed(Qt::LeftButton);
}

void MainWindow::keyReleaseEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat())
        tapReleased();
}

void MainWindow::tapPressed(Qt::MouseButton button)
{
    // While a tap is held every press counts for nothing, the right one too;
    // so do presses between a right press and its chooser's opening. While
    // the chooser looks at its folder, taps count as ever.
    if (tapButton_.look() == Button::Look::Pressed || chooserDue_)
        return;
    if (button == Qt::LeftButton)
        measureTap();
    else if (button == Qt::RightButton)
        chooseWave();
}

void MainWindow::chooseWave()
{
    // The chooser is modal; a second one is never opened from inside it.
    if (choosing_)
        return;
    choosing_ = chooserDue_ = true;
    // Its loop runs once Qt is done with the press, not inside it: Qt follows
    // a right press with a context-menu event, and Qt 6.11 (not 6.4 or 6.8)
    // sends it to the widget the pointer last moved on, which by the end of
    // the chooser's loop is a widget of the chooser, with a menu of its own.
    QMetaObject::invokeMethod(
        this,
        [this] {
            chooserDue_ = false;
            chooseWaveFile(this, services_.player, services_.dialog, services_.messageBox, lastFolder_);
            choosing_ = false;
        },
        Qt::QueuedConnection);
}

void MainWindow::measureTap()
{
    tapButton_.setLook(Button::Look::Pressed);
    // The lit tap button shows the info button at rest, as a pressed one
    // would no longer be.
    if (infoButton_.look() == Button::Look::Pressed)
        infoButton_.setLook(Button::Look::Rest);

    const std::uint32_t now = services_.clock.nowMs();
    const std::uint32_t interval = tap::interval(now, lastTapMs_);
    const auto tempo = tap::tempo(interval);
    // Two taps within one tick of the clock: this one is not measured, and
    // the next is timed from the tap before it.
    if (!tempo) {
        if (traceTaps_)
            std::fprintf(stderr, "pulsoro: tap at %u ms, interval 0 ms, not measured\n", now);
        return;
    }
    const bool shown = tap::shows(*tempo, lastTempo_);
    if (shown)
        tempoDisplay_.setText(QString::number(*tempo));
    if (traceTaps_)
        std::fprintf(stderr, "pulsoro: tap at %u ms, interval %u ms, tempo %d%s\n", now, interval, *tempo,
                     shown ? ", shown" : "");

    // The next interval starts after the display was updated.
    lastTapMs_ = static_cast<std::int32_t>(services_.clock.nowMs());
    lastTempo_ = *tempo;
}

// Any release on the tap button, or of Space: the idle look again, and the
// info button no longer painted over the face (its rest picture is the face).
void MainWindow::tapReleased()
{
    tapButton_.setLook(Button::Look::Bare);
    infoButton_.setLook(Button::Look::Bare);
}

void MainWindow::infoReleased()
{
    infoButton_.setLook(Button::Look::Rest);
    if (aboutPanel_.isShown())
        aboutPanel_.close();
    else
        aboutPanel_.show();
}

} // namespace pulsoro
