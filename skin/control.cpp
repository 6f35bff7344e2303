#include "skin/control.h"

#include <QPainter>

#include "skin/skin_window.h"

namespace skin {

Control::Control(SkinWindow &window, const LayoutRow &row)
    : window_(window),
      name_(QString::fromLatin1(row.name)),
      index_(row.index),
      kind_(row.kind),
      left_(row.left),
      top_(row.top),
      width_(row.width),
      height_(row.height),
      visible_(row.visible)
{
    if (row.cursor) {
        mouseIcon_ = QCursor(QPixmap(QString::fromLatin1(row.cursor)), row.cursorHotX, row.cursorHotY);
        pointerKind_ = PointerKind::Custom;
    }
}

QRect Control::pixelRect() const
{
    return QRect(left_ / kTwipsPerPixel, top_ / kTwipsPerPixel, width_ / kTwipsPerPixel,
                 height_ / kTwipsPerPixel);
}

void Control::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    update();
}

bool Control::setToolTipText(const QString &text)
{
    if (!canCarryToolTip())
        return false;
    toolTip_ = text;
    return true;
}

void Control::setMousePointer(PointerKind kind)
{
    pointerKind_ = kind;
}

void Control::setMouseIcon(const std::optional<QCursor> &icon)
{
    mouseIcon_ = icon;
}

QCursor Control::effectiveCursor() const
{
    if (pointerKind_ == PointerKind::Custom && mouseIcon_)
        return *mouseIcon_;
    return QCursor(Qt::ArrowCursor);
}

void Control::update()
{
    window_.update(pixelRect());
}

Image::Image(SkinWindow &window, const LayoutRow &row) : Control(window, row)
{
    if (row.picture)
        picture_ = QPixmap(QString::fromLatin1(row.picture));
}

void Image::setPicture(const QPixmap &picture)
{
    // Pixmaps share their data, so this copies no pixels.
    picture_ = picture;
    update();
}

void Image::paint(QPainter &painter) const
{
    if (isVisible() && !picture_.isNull())
        painter.drawPixmap(pixelRect().topLeft(), picture_);
}

Label::Label(SkinWindow &window, const LayoutRow &row)
    : Control(window, row),
      caption_(row.caption ? QString::fromUtf8(row.caption) : QString()),
      align_(row.style.align),
      wordWrap_(row.style.wordWrap)
{
    if (row.style.hasColour)
        colour_ = QColor::fromRgb(row.style.rgb);
    if (row.style.fontFamily) {
        QFont f(QString::fromLatin1(row.style.fontFamily));
        // Point sizes are given for 96 dpi; pixel sizes keep the face the same
        // size on every screen.
        f.setPixelSize(static_cast<int>(row.style.pointSize * 96.0 / 72.0 + 0.5));
        f.setWeight(static_cast<QFont::Weight>(row.style.weight));
        font_ = f;
    }
}

QFont Label::font() const { return font_ ? *font_ : window_.font(); }

QColor Label::colour() const { return colour_ ? *colour_ : window_.palette().color(QPalette::WindowText); }

void Label::setCaption(const QString &caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    update();
}

void Label::paint(QPainter &painter) const
{
    if (!isVisible() || caption_.isEmpty())
        return;
    painter.save();
    painter.setFont(font());
    painter.setPen(colour());
    painter.setClipRect(pixelRect());
    int flags = Qt::AlignTop | (align_ == HAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft);
    if (wordWrap_)
        flags |= Qt::TextWordWrap;
    painter.drawText(pixelRect(), flags, caption_);
    painter.restore();
}

} // namespace skin
