#include "skin/skin_window.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>

#include "skin/accessible.h"
#include "skin/picture.h"

namespace skin {

SkinWindow::SkinWindow(const char *facePicture, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), face_(loadPicture(facePicture))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // A hint shows wherever the pointer rests, not only over the active
    // window; the controls' tooltip texts alone decide whether there is one.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    useOwnAccessible(*this);
}

void SkinWindow::stackTopmostFirst(std::initializer_list<QWidget *> controls)
{
    // Qt stacks a later sibling above an earlier one; lowering each in turn
    // leaves the first on top.
    for (QWidget *control : controls)
        control->lower();
}

void SkinWindow::pictureChanged()
{
    // A hidden window paints nothing until it is shown, and then all of it.
    if (isVisible())
        picturesPending_ = true;
}

void SkinWindow::afterPictures(QWidget *control, std::function<void()> repaint)
{
    if (picturesPending_)
        afterPictures_.emplace_back(control, std::move(repaint));
    else
        repaint();
}

bool SkinWindow::event(QEvent *e)
{
    // Qt paints and flushes the window's dirty parts on this request.
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::UpdateRequest) {
        picturesPending_ = false;
        const auto waiting = std::exchange(afterPictures_, {});
        for (const auto &[control, repaint] : waiting)
            if (control)
                repaint();
    }
    return handled;
}

void SkinWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The back colour shows only where the face does not reach.
    const QRect face(QPoint(0, 0), face_.deviceIndependentSize().toSize());
    for (const QRect &bare : QRegion(rect()) - face)
        p.fillRect(bare, palette().color(QPalette::Window));
    p.drawPixmap(0, 0, face_);
}

} // namespace skin
