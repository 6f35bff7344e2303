// What Qt's own accessibility cannot say of the skinned controls: a link
// drawn by a button, Tap's show-menu action (what its right click does), and
// the tempo display's text with an event on every change. Every other
// control is Qt's own button or label.
#pragma once

class QWidget;

namespace skin {

// Makes a skin::Button of a kind other than Plain, or a TempoDisplay, use
// the interface below; called once the widget is fully made.
void useOwnAccessible(QWidget &widget);

} // namespace skin
