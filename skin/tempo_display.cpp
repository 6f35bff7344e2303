#include "skin/tempo_display.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "skin/accessible.h"
#include "skin/button.h"
#include "skin/skin_window.h"

namespace skin {
namespace {

constexpr int kFlags = Qt::AlignTop | Qt::AlignHCenter;

} // namespace

TempoDisplay::TempoDisplay(SkinWindow &window, const TextRow &row)
    : QWidget(&window), window_(window), text_(QString::fromLatin1(row.caption))
{
    setGeometry(row.place);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    applyTextStyle(*this, row.style);
    setAccessibleName(QString::fromUtf8(row.accessibleName));
    useOwnAccessible(*this);
}

void TempoDisplay::setText(const QString &text)
{
    if (text_ == text)
        return;
    const QString before = text_;
    const QRect shownInk = ink();
    text_ = text;
    ink_.reset();
    // Both the glyphs on the screen and the new ones are repainted, once the
    // pictures that changed with them are there; the new ones are measured
    // then.
    if (!repaintPending_) {
        repaintPending_ = true;
        shownInk_ = shownInk;
        window_.afterPictures(this, [this] {
            repaintPending_ = false;
            update(shownInk_.united(ink()));
        });
    }
    // Only a screen reader that listens is told.
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, before, text_);
        QAccessible::updateAccessibility(&event);
    }
}

void TempoDisplay::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::FontChange)
        ink_.reset();
    QWidget::changeEvent(e);
}

void TempoDisplay::paintEvent(QPaintEvent *e)
{
    // The display reaches into the tap button, whose every press repaints
    // that strip; the digits end above it, and a paint that misses them lays
    // out no text. While the new digits wait for their repaint, which covers
    // both them and the old ones, a part of the display that misses the old
    // ones is left to that repaint: the press's frame measures no text.
    if (text_.isEmpty())
        return;
    const QRegion &region = e->region();
    if (repaintPending_ ? !region.intersects(shownInk_) && !(QRegion(rect()) - region).isEmpty()
                        : !region.intersects(ink()))
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), kFlags, text_);
}

QRect TempoDisplay::ink() const
{
    if (text_.isEmpty())
        return QRect();
    if (!ink_) {
        const QFontMetrics fm(font());
        const QRect box = rect();
        const int advance = fm.horizontalAdvance(text_);
        const QRect glyphs = fm.tightBoundingRect(text_).translated((box.width() - advance) / 2, fm.ascent());
        // A margin for anti-aliasing and hinting.
        ink_ = glyphs.adjusted(-2, -2, 2, 2) & box;
    }
    return *ink_;
}

// A press on the digits neither taps nor drags the window.
void TempoDisplay::mousePressEvent(QMouseEvent *e) { e->accept(); }
void TempoDisplay::mouseReleaseEvent(QMouseEvent *e) { e->accept(); }
void TempoDisplay::mouseMoveEvent(QMouseEvent *e) { e->accept(); }

} // namespace skin
