#include "about/about_panel.h"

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

AboutWindow::AboutWindow(AboutPanel &panel, IShell &shell)
    : SkinWindow(skin::aboutPanelLayout(), skin::pictures::kAboutSkin, Qt::Tool | Qt::FramelessWindowHint),
      panel_(panel),
      shell_(shell)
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
        label("links", i).onClick = [this](int index) { linkClicked(index); };
    label("closeStrip").onClick = [this](int) { closeStripClicked(); };
    label("bubbleHelpSwitch").onClick = [this](int) { bubbleHelpSwitchClicked(); };

    setSkipTaskbar(this);
}

void AboutWindow::load()
{
    const skin::Image &logo = image("logo");
    for (int i : {0, 1}) {
        skin::Label &link = label("links", i);
        link.setMousePointer(skin::PointerKind::Custom);
        link.setMouseIcon(logo.mouseIcon());
    }
    moveTwips(0, 0);
    setHeightTwips(static_cast<float>(shape("outline").heightTwips()));
    label("bubbleHelpSwitch")
        .setCaption(QString::fromLatin1(panel_.bubbleHelp_ ? kBubbleHelpOnCaption : kBubbleHelpOffCaption));
}

// A press or click on a free spot, a character key or the close strip
// closes the panel.
void AboutWindow::faceMousePressed(const skin::MouseArgs &e)
{
    if (e.button == skin::kLeftButton)
        panel_.unload();
}

void AboutWindow::faceClicked() { panel_.unload(); }

// Closed from outside (the window manager's close command): destroyed like
// every other close, never kept hidden.
void AboutWindow::closeEvent(QCloseEvent *e)
{
    if (panel_.window_.get() == this)
        panel_.unload();
    e->accept();
}

void AboutWindow::characterTyped(QChar) { panel_.unload(); }

void AboutWindow::closeStripClicked() { panel_.unload(); }

void AboutWindow::linkClicked(int index)
{
    if (index == 0)
        shell_.openUrl(this, QString::fromLatin1(links::kMakerAddress));
    else if (index == 1)
        shell_.openUrl(this, QString::fromLatin1(links::kPartnerAddress));
}

void AboutWindow::bubbleHelpSwitchClicked()
{
    const bool on = !panel_.bubbleHelp_;
    panel_.bubbleHelp_ = on;
    label("bubbleHelpSwitch").setCaption(QString::fromLatin1(on ? kBubbleHelpOnCaption : kBubbleHelpOffCaption));
    if (panel_.setToolTips_)
        panel_.setToolTips_(on);
}

AboutPanel::AboutPanel(IShell &shell) : shell_(shell) {}

AboutPanel::~AboutPanel() = default;

AboutWindow &AboutPanel::window()
{
    if (!window_) {
        window_ = std::make_unique<AboutWindow>(*this, shell_);
        window_->load();
    }
    return *window_;
}

bool AboutPanel::isShown()
{
    return window().isVisible();
}

void AboutPanel::show()
{
    AboutWindow &w = window();
    w.show();
    w.raise();
    w.activateWindow();
}

void AboutPanel::unload()
{
    if (!window_)
        return;
    // The caller may be one of the window's own handlers: let the event loop
    // delete it once that handler has returned. Closing (not just hiding) it
    // lets the process end when this was its last window on screen.
    AboutWindow *closing = window_.release();
    closing->close();
    closing->deleteLater();
}

} // namespace pulsoro
