// The controls of a skinned window: child widgets placed by a layout row,
// taking no keyboard focus, so that their window gets every key. Qt does the
// hit testing, the tooltips and the pointer; a control passes its mouse
// events to its handlers and never on to the window.
#pragma once

#include <functional>
#include <optional>

#include <QCursor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include "skin/layout.h"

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

// The button code of a Qt button, 0 for one without a code.
int buttonCode(Qt::MouseButton b);
// What a mouse event says, with its position in the control's window.
MouseArgs mouseArgs(int index, int button, const QMouseEvent *e, QPointF inWindow);

using MouseHandler = std::function<void(const MouseArgs &)>;
using ClickHandler = std::function<void(int index)>;

enum class PointerKind { Default, Custom };

class Control : public QWidget {
public:
    Control(SkinWindow &window, const LayoutRow &row);

    const QString &name() const { return name_; }
    int index() const { return index_; }
    Kind kind() const { return kind_; }
    int heightTwips() const { return heightTwips_; }

    // Tooltip text; empty means none. Setting it fails (returns false) on a
    // control that cannot carry a tooltip.
    virtual bool canCarryToolTip() const { return true; }
    bool setToolTipText(const QString &text);

    // Mouse pointer: the arrow, or the custom pointer icon.
    void setMousePointer(PointerKind kind);
    const std::optional<QCursor> &mouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const std::optional<QCursor> &icon);

    // Event handlers; an unset handler swallows the event.
    MouseHandler onMouseDown, onMouseUp;
    ClickHandler onClick;

    // A click of one button on the control, as a press and release at its
    // centre: the actions of assistive technology.
    void clickAtCentre(int button);

    // Assistive technology: the role and name of the control (a label
    // without a name of its own is named by its caption).
    Role role() const { return role_; }
    bool rightPressOpensMenu() const { return rightPressOpensMenu_; }

protected:
    SkinWindow &skinWindow() const { return window_; }
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    MouseArgs argsFor(const QMouseEvent *e, int button) const;
    void applyPointer();

    SkinWindow &window_;
    QString name_;
    int index_;
    Kind kind_;
    int heightTwips_;
    PointerKind pointerKind_ = PointerKind::Default;
    std::optional<QCursor> mouseIcon_;
    Role role_;
    bool rightPressOpensMenu_;
};

class Image : public Control {
public:
    Image(SkinWindow &window, const LayoutRow &row);

    // The picture, or a null pixmap for none. Assigning another image's
    // picture shows the same picture here; the source keeps it.
    const QPixmap &picture() const { return picture_; }
    void setPicture(const QPixmap &picture);
    void clearPicture() { setPicture(QPixmap()); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QPixmap picture_;
};

class Label : public Control {
public:
    Label(SkinWindow &window, const LayoutRow &row);

    const QString &caption() const { return caption_; }
    void setCaption(const QString &caption);
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    int textFlags() const;
    QRect ink() const;

    QString caption_;
    bool namedByCaption_;
    bool repaintPending_ = false;
    // While a repaint is pending: where the glyphs on the screen lie.
    QRect shownInk_;
    // Where the caption's glyphs land, for the font they were measured in.
    mutable std::optional<QRect> ink_;
    std::optional<QColor> colour_;
    HAlign align_;
    bool wordWrap_;
};

class Shape : public Control {
public:
    using Control::Control;
    // An invisible shape takes no input, and a shape carries no tooltip.
    bool canCarryToolTip() const override { return false; }
};

// A component without appearance or place (the file dialog component).
class Component : public Control {
public:
    using Control::Control;
    bool canCarryToolTip() const override { return false; }
};

} // namespace skin
