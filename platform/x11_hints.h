#pragma once

class QWidget;

namespace pulsoro {

// Asks the window manager and taskbars to leave a window out of the taskbar
// and the pager. Call before the window is first shown; does nothing off X11.
void setSkipTaskbar(QWidget *window);

// Makes the X server report a held key as repeated presses and one final
// release, instead of release and press pairs that can be mistaken for a new
// keystroke. Call once after the application object exists.
void useDetectableAutoRepeat();

} // namespace pulsoro
