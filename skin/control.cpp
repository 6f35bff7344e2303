#include "skin/control.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QPainter>

#include "skin/accessible.h"
#include "skin/skin_window.h"

namespace skin {

QPixmap loadPicture(const char *resource)
{
    const QString path = QString::fromLatin1(resource);
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        QString large = path;
        large.insert(large.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        QPixmap pixmap(large);
        if (!pixmap.isNull()) {
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    return QPixmap(path);
}

Control::Control(SkinWindow &window, const LayoutRow &row)
    : window_(window),
      name_(QString::fromLatin1(row.name)),
      index_(row.index),
      kind_(row.kind),
      left_(row.left),
      top_(row.top),
      width_(row.width),
      height_(row.height),
      visible_(row.visible),
      role_(row.role),
      accessibleName_(row.accessibleName ? QString::fromUtf8(row.accessibleName) : QString())
{
    if (row.cursor) {
        // X takes the hot spot in the pixels of the picture it is given,
        // which are twice as many in the large one.
        const QPixmap picture = loadPicture(row.cursor);
        const qreal ratio = picture.devicePixelRatio();
        mouseIcon_ = QCursor(picture, qRound(row.cursorHotX * ratio), qRound(row.cursorHotY * ratio));
        pointerKind_ = PointerKind::Custom;
    }
}

Control::~Control()
{
    // The cache owns the interface; it must not outlive the control it reads.
    if (accessibleId_ != 0)
        QAccessible::deleteAccessibleInterface(accessibleId_);
}

QAccessibleInterface *Control::accessible()
{
    if (role_ == Role::None)
        return nullptr;
    if (accessibleId_ != 0)
        if (QAccessibleInterface *iface = QAccessible::accessibleInterface(accessibleId_))
            return iface;
    auto *iface = new ControlAccessible(*this); // owned by the cache from here
    accessibleId_ = QAccessible::registerAccessibleInterface(iface);
    return iface;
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
        picture_ = loadPicture(row.picture);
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

QString Label::accessibleName() const
{
    const QString own = Control::accessibleName();
    return own.isEmpty() ? caption_ : own;
}

void Label::setCaption(const QString &caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    ink_.reset();
    update();
    // A screen reader announces the new tempo or switch text.
    announceChange(*this);
}

void Label::paint(QPainter &painter) const
{
    if (!isVisible() || caption_.isEmpty())
        return;
    painter.save();
    painter.setFont(font());
    painter.setPen(colour());
    painter.setClipRect(pixelRect());
    painter.drawText(pixelRect(), textFlags(), caption_);
    painter.restore();
}

int Label::textFlags() const
{
    int flags = Qt::AlignTop | (align_ == HAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft);
    if (wordWrap_)
        flags |= Qt::TextWordWrap;
    return flags;
}

// The tempo label reaches into the tap button, whose every press repaints
// that strip; its digits end above it, so measuring the ink keeps a tap from
// laying out the text again.
QRect Label::paintBounds() const
{
    if (!isVisible() || caption_.isEmpty())
        return QRect();
    const QFont f = font();
    if (!ink_ || inkFont_ != f) {
        const QFontMetrics fm(f);
        const QRect box = pixelRect();
        QRect ink;
        if (wordWrap_ || caption_.contains(u'\n')) {
            ink = fm.boundingRect(box, textFlags(), caption_);
        } else {
            const int advance = fm.horizontalAdvance(caption_);
            const int left = align_ == HAlign::Center ? box.left() + (box.width() - advance) / 2 : box.left();
            ink = fm.tightBoundingRect(caption_).translated(left, box.top() + fm.ascent());
        }
        // A margin for anti-aliasing and hinting.
        ink_ = ink.adjusted(-2, -2, 2, 2) & box;
        inkFont_ = f;
    }
    return *ink_;
}

} // namespace skin
