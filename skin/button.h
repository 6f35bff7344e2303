// A button of a skinned window: a place on the face that takes the mouse.
// At rest it shows nothing of its own, so that the button painted on the face
// shows through, or its rest picture; pressed, its pressed picture; a text
// button draws its caption over the face. Qt does the hit testing, the
// tooltip, the pointer and the accessible button.
#pragma once

#include <functional>

#include <QAbstractButton>
#include <QPixmap>

#include "skin/layout.h"

namespace skin {

class SkinWindow;

class Button : public QAbstractButton {
public:
    // What assistive technology is told the button is beside a push button.
    enum class Kind { Plain, Link, OpensMenu };
    Button(SkinWindow &window, const ButtonRow &row, Kind kind = Kind::Plain);

    enum class Look { Bare, Rest, Pressed };
    Look look() const { return look_; }
    void setLook(Look look);

    Kind kind() const { return kind_; }
    const QPixmap &pressedPicture() const { return pressed_; }
    void setPressedPicture(const QPixmap &picture);

    // Every mouse button, and the press action of assistive technology as
    // the left one. A click is a press and a release of one button that ends
    // over the button, where it is the topmost control.
    std::function<void(Qt::MouseButton)> onPress;
    std::function<void(Qt::MouseButton)> onRelease;
    std::function<void()> onClick;
    // The show-menu action of assistive technology (Kind::OpensMenu): what a
    // right click does.
    std::function<void()> onShowMenu;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    const QPixmap *shownPicture() const;

    SkinWindow &window_;
    Kind kind_;
    QPixmap rest_;
    QPixmap pressed_;
    Look look_ = Look::Bare;
    int textFlags_;
};

// The font and colour a row's text is drawn in, set on the widget.
void applyTextStyle(QWidget &widget, const TextStyle &style);

} // namespace skin
