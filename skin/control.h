// Window-less controls of a skinned window: they own no native window, are
// painted by their window and get the mouse through its hit testing.
#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "skin/layout.h"

class QAccessibleInterface;
class QPainter;

namespace skin {

class SkinWindow;

// A picture from the resources for the screens at hand: on a screen of
// device pixel ratio above 1 the one painted at twice the size (foo@2x.png
// beside foo.png), with the ratio set, so that it covers the same logical
// pixels. Places and sizes never depend on which one was loaded.
QPixmap loadPicture(const char *resource);

// Shift state bits of mouse and key events.
enum Shift { kShiftMask = 1, kCtrlMask = 2, kAltMask = 4 };
// Mouse button codes; in a move event the state is their sum.
enum Button { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

struct MouseArgs {
    int index;    // member index of a control array, -1 for none
    int button;   // button code, or the button state in a move
    int shift;
    float x, y;   // pointer position in twips, relative to the control's window
    // The same on the screen. Under a compositing window manager the window
    // may not yet be where it was last moved to; the difference of the two
    // is where it was when the event was made.
    float screenX, screenY;
};

using MouseHandler = std::function<void(const MouseArgs &)>;
using ClickHandler = std::function<void(int index)>;

enum class PointerKind { Default, Custom };

class Control {
public:
    Control(SkinWindow &window, const LayoutRow &row);
    virtual ~Control();
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;

    const QString &name() const { return name_; }
    int index() const { return index_; }
    Kind kind() const { return kind_; }

    // Place and size in twips, and the same in pixels.
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    QRect pixelRect() const;

    bool isVisible() const { return visible_; }
    void setVisible(bool visible);

    // Whether the pointer at this pixel would reach this control.
    virtual bool takesMouse() const { return visible_; }

    // Tooltip text; empty means none. Setting it fails (returns false) on a
    // control that cannot carry a tooltip.
    virtual bool canCarryToolTip() const { return true; }
    bool setToolTipText(const QString &text);
    const QString &toolTipText() const { return toolTip_; }

    // Mouse pointer: the arrow, or the custom pointer icon.
    PointerKind mousePointer() const { return pointerKind_; }
    void setMousePointer(PointerKind kind);
    const std::optional<QCursor> &mouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const std::optional<QCursor> &icon);
    QCursor effectiveCursor() const;

    // Event handlers; an unset handler swallows the event.
    MouseHandler onMouseDown, onMouseUp;
    ClickHandler onClick;

    virtual void paint(QPainter &painter) const = 0;
    // The part of the window this control's paint can touch, in pixels; a
    // repaint elsewhere leaves the control out.
    virtual QRect paintBounds() const { return pixelRect(); }

    // Assistive technology: the role and name of the control (a label
    // without a name of its own is named by its caption), and its accessible
    // interface, made on first use and owned by Qt's accessibility cache.
    Role role() const { return role_; }
    virtual QString accessibleName() const { return accessibleName_; }
    QAccessibleInterface *accessible();
    SkinWindow &window() const { return window_; }

protected:
    void update();
    SkinWindow &window_;

private:
    QString name_;
    int index_;
    Kind kind_;
    int left_, top_, width_, height_;
    bool visible_;
    QString toolTip_;
    PointerKind pointerKind_ = PointerKind::Default;
    std::optional<QCursor> mouseIcon_;
    Role role_;
    QString accessibleName_;
    unsigned accessibleId_ = 0;
};

class Image : public Control {
public:
    Image(SkinWindow &window, const LayoutRow &row);

    // The picture, or a null pixmap for none. Assigning another image's
    // picture shows the same picture here; the source keeps it.
    const QPixmap &picture() const { return picture_; }
    void setPicture(const QPixmap &picture);
    void clearPicture() { setPicture(QPixmap()); }

    void paint(QPainter &painter) const override;

private:
    QPixmap picture_;
};

class Label : public Control {
public:
    Label(SkinWindow &window, const LayoutRow &row);

    const QString &caption() const { return caption_; }
    void setCaption(const QString &caption);
    // Labels without a font or colour of their own follow the window's.
    QFont font() const;
    QColor colour() const;

    QString accessibleName() const override;
    void paint(QPainter &painter) const override;
    QRect paintBounds() const override;

private:
    int textFlags() const;

    QString caption_;
    // Where the caption's glyphs land, for the font they were measured in.
    mutable std::optional<QRect> ink_;
    mutable QFont inkFont_;
    std::optional<QFont> font_;
    std::optional<QColor> colour_;
    HAlign align_;
    bool wordWrap_;
};

class Shape : public Control {
public:
    using Control::Control;
    // An invisible shape takes no input, and a shape carries no tooltip.
    bool canCarryToolTip() const override { return false; }
    void paint(QPainter &) const override {}
};

// A component without appearance or place (the file dialog component).
class Component : public Control {
public:
    using Control::Control;
    bool takesMouse() const override { return false; }
    bool canCarryToolTip() const override { return false; }
    void paint(QPainter &) const override {}
};

} // namespace skin
