// The tempo display: digits drawn over the face, centred at the top of their
// place, which they never grow out of. It reacts to no mouse button and
// swallows them.
#pragma once

#include <optional>

#include <QRect>
#include <QString>
#include <QWidget>

#include "skin/layout.h"

namespace skin {

class SkinWindow;

class TempoDisplay : public QWidget {
public:
    TempoDisplay(SkinWindow &window, const TextRow &row);

    const QString &text() const { return text_; }
    // The new digits are painted in the frame after the one that shows the
    // pictures changed with them, so that a press does not wait for them.
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    QRect ink() const;

    SkinWindow &window_;
    QString text_;
    bool repaintPending_ = false;
    // While a repaint is pending: where the glyphs on the screen lie.
    QRect shownInk_;
    // Where the digits land, for the font they were measured in.
    mutable std::optional<QRect> ink_;
};

} // namespace skin
