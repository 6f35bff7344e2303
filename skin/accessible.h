// What Qt's own accessibility cannot say of a skinned window: that it is a
// window, whose topmost control answers for a point; a link drawn by a
// button; Tap's show-menu action (what its right click does); and the tempo
// display's text with an event on every change. Every other control is Qt's
// own button or label.
#pragma once

class QWidget;

namespace skin {

// Makes a skinned window, a skin::Button of a kind other than Plain or a
// TempoDisplay use its interface; called once the widget is fully made.
void useOwnAccessible(QWidget &widget);

} // namespace skin
