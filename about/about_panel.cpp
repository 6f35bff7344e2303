#include "about/about_panel.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

#include "about/links.h"
#include "platform/x11_hints.h"
#include "skin/layouts.h"
#include "skin/picture.h"

namespace pulsoro {
namespace {

constexpr const skin::AboutLayout &kLayout = skin::kAboutLayout;

QFont dialogFont()
{
    // The small sans-serif face of dialogs: 8 points at 96 dpi.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

// Text that reacts to nothing: a press on it neither closes the panel nor
// does anything else.
void placeText(QLabel &label, const skin::TextRow &row)
{
    label.setGeometry(row.place);
    label.setTextFormat(Qt::PlainText);
    label.setText(QString::fromUtf8(row.caption));
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(row.style.wordWrap);
    label.setFocusPolicy(Qt::NoFocus);
    label.setAttribute(Qt::WA_NoMousePropagation);
    skin::applyTextStyle(label, row.style);
}

// The pointing hand. X takes the hot spot in the pixels of the picture it
// is given, which are twice as many in the large one.
QCursor pointer(const skin::PictureRow &row)
{
    const QPixmap picture = skin::loadPicture(row.cursor);
    const qreal ratio = picture.devicePixelRatio();
    return QCursor(picture, qRound(row.cursorHotSpot.x() * ratio), qRound(row.cursorHotSpot.y() * ratio));
}

} // namespace

AboutWindow::AboutWindow(AboutPanel &panel, IShell &shell)
    : SkinWindow(kLayout.face, Qt::Tool | Qt::FramelessWindowHint),
      panel_(panel),
      shell_(shell),
      logo_(this),
      partnerLink_(*this, kLayout.partnerLink, skin::Button::Kind::Link),
      bubbleHelpSwitch_(*this, kLayout.bubbleHelpSwitch),
      closeStrip_(*this, kLayout.closeStrip),
      makerLink_(*this, kLayout.makerLink, skin::Button::Kind::Link),
      authorCredit_(this),
      secondCredit_(this)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFont(dialogFont());
    // A shown panel keeps the process alive after the main window closed,
    // which tool windows do not do by themselves.
    setAttribute(Qt::WA_QuitOnClose);
    setAccessibleName(QStringLiteral("About Pulsoro"));
    resize(kLayout.size);

    placeText(authorCredit_, kLayout.authorCredit);
    placeText(secondCredit_, kLayout.secondCredit);
    logo_.setGeometry(kLayout.logo.place);
    logo_.setPixmap(skin::loadPicture(kLayout.logo.picture));
    logo_.setAccessibleName(QString::fromUtf8(kLayout.logo.accessibleName));
    logo_.setAttribute(Qt::WA_NoMousePropagation);
    const QCursor hand = pointer(kLayout.logo);
    for (QWidget *pointing :
         {static_cast<QWidget *>(&logo_), static_cast<QWidget *>(&partnerLink_), static_cast<QWidget *>(&makerLink_)})
        pointing->setCursor(hand);
    stackTopmostFirst(
        {&logo_, &partnerLink_, &bubbleHelpSwitch_, &closeStrip_, &makerLink_, &authorCredit_, &secondCredit_});

    makerLink_.onClick = [this] { shell_.openUrl(QString::fromLatin1(links::kMakerAddress)); };
    partnerLink_.onClick = [this] { shell_.openUrl(QString::fromLatin1(links::kPartnerAddress)); };
    closeStrip_.onClick = [this] { panel_.close(); };
    bubbleHelpSwitch_.onClick = [this] { switchClicked(); };

    // Placed by its own corner, cut to what it shows.
    move(0, 0);
    resize(width(), kLayout.shownHeight);
    showBubbleHelp(panel_.bubbleHelp_);
    setSkipTaskbar(this);
}

void AboutWindow::showBubbleHelp(bool on)
{
    bubbleHelpSwitch_.setText(QString::fromLatin1(on ? kBubbleHelpOnCaption : kBubbleHelpOffCaption));
}

// A left press on a free spot closes the panel at once; a click of any
// button there, or a character key, closes it too.
void AboutWindow::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        panel_.close();
}

void AboutWindow::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint at = e->position().toPoint();
    if (!childAt(at) && rect().contains(at))
        panel_.close();
}

void AboutWindow::keyPressEvent(QKeyEvent *e)
{
    if (!e->text().isEmpty())
        panel_.close();
}

// Closed from outside (the window manager's close command): destroyed like
// every other close, never kept hidden.
void AboutWindow::closeEvent(QCloseEvent *e)
{
    if (panel_.window_.get() == this)
        panel_.close();
    e->accept();
}

void AboutWindow::switchClicked()
{
    const bool on = !panel_.bubbleHelp_;
    panel_.bubbleHelp_ = on;
    showBubbleHelp(on);
    if (panel_.setToolTips_)
        panel_.setToolTips_(on);
}

AboutPanel::AboutPanel(IShell &shell) : shell_(shell) {}

AboutPanel::~AboutPanel() = default;

AboutWindow &AboutPanel::window()
{
    if (!window_)
        window_ = std::make_unique<AboutWindow>(*this, shell_);
    return *window_;
}

bool AboutPanel::isShown() { return window().isVisible(); }

void AboutPanel::show()
{
    AboutWindow &w = window();
    w.show();
    w.raise();
    w.activateWindow();
}

void AboutPanel::close()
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
