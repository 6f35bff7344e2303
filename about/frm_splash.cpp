#include "about/frm_splash.h"

#include <QCloseEvent>
#include <QFont>
#include <QPalette>

#include "about/links.h"
#include "platform/x11_hints.h"
#include "skin/layouts.h"

namespace pulsoro {
namespace {

QFont dialogFont()
{
    // The small sans-serif face of dialogs: 8 points at 96 dpi.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

} // namespace

SplashWindow::SplashWindow(SplashPanel &panel, IShell &shell, DrumloMod &module)
    : SkinWindow(skin::aboutPanelLayout(), skin::pictures::kAboutSkin, Qt::Tool | Qt::FramelessWindowHint),
      panel_(panel),
      shell_(shell),
      module_(module)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFont(dialogFont());
    // A shown panel keeps the process alive after the main window closed,
    // which tool windows do not do by themselves.
    setAttribute(Qt::WA_QuitOnClose);
    setAccessibleName(QStringLiteral("About Pulsoro"));
    resize(skin::kAboutWidth / skin::kTwipsPerPixel, skin::kAboutHeight / skin::kTwipsPerPixel);

    for (int i : {0, 1})
        label("Hyperlink", i).onClick = [this](int index) { Hyperlink_Click(index); };
    label("lblBack").onClick = [this](int) { lblBack_Click(); };
    label("lblBeschriftung").onClick = [this](int) { lblBeschriftung_Click(); };

    setSkipTaskbar(this);
}

void SplashWindow::Form_Load()
{
    const skin::Image &logo = image("Logo");
    for (int i : {0, 1}) {
        skin::Label &link = label("Hyperlink", i);
        link.setMousePointer(skin::PointerKind::Custom);
        link.setMouseIcon(logo.mouseIcon());
    }
    moveTwips(0, 0);
    setHeightTwips(static_cast<float>(shape("Shape1").height()));
    label("lblBeschriftung")
        .setCaption(QString::fromLatin1(module_.bBubbleHelp ? kBubbleHelpOnCaption : kBubbleHelpOffCaption));
}

// A press or click on a free spot, a character key or the close strip
// closes the panel.
void SplashWindow::formMouseDown(const skin::MouseArgs &e)
{
    if (e.button == skin::kLeftButton)
        panel_.unload();
}

void SplashWindow::formClick() { panel_.unload(); }

// Closed from outside (the window manager's close command): destroyed like
// every other close, never kept hidden.
void SplashWindow::closeEvent(QCloseEvent *e)
{
    if (panel_.window_.get() == this)
        panel_.unload();
    e->accept();
}

void SplashWindow::formKeyPress(QChar) { panel_.unload(); }

void SplashWindow::lblBack_Click() { panel_.unload(); }

void SplashWindow::Hyperlink_Click(int index)
{
    if (index == 0)
        shell_.openUrl(this, QString::fromLatin1(links::kMakerAddress));
    else if (index == 1)
        shell_.openUrl(this, QString::fromLatin1(links::kPartnerAddress));
}

void SplashWindow::lblBeschriftung_Click()
{
    const bool on = !module_.bBubbleHelp;
    module_.bBubbleHelp = on;
    label("lblBeschriftung").setCaption(QString::fromLatin1(on ? kBubbleHelpOnCaption : kBubbleHelpOffCaption));
    if (panel_.setToolTips_)
        panel_.setToolTips_(on);
}

SplashPanel::SplashPanel(IShell &shell, DrumloMod &module) : shell_(shell), module_(module) {}

SplashPanel::~SplashPanel() = default;

SplashWindow &SplashPanel::window()
{
    if (!window_) {
        window_ = std::make_unique<SplashWindow>(*this, shell_, module_);
        window_->Form_Load();
    }
    return *window_;
}

bool SplashPanel::isShown()
{
    return window().isVisible();
}

void SplashPanel::show()
{
    SplashWindow &w = window();
    w.show();
    w.raise();
    w.activateWindow();
}

void SplashPanel::unload()
{
    if (!window_)
        return;
    // The caller may be one of the window's own handlers: let the event loop
    // delete it once that handler has returned. Closing (not just hiding) it
    // lets the process end when this was its last window on screen.
    SplashWindow *closing = window_.release();
    closing->close();
    closing->deleteLater();
}

} // namespace pulsoro
