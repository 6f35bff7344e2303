// Pictures from the program's resources.
#pragma once

#include <QPixmap>

namespace skin {

// A picture for the screens at hand: on a screen of device pixel ratio above
// 1 the one painted at twice the size (foo@2x.png beside foo.png), with the
// ratio set, so that it covers the same logical pixels. Places and sizes
// never depend on which one was loaded.
QPixmap loadPicture(const char *resource);

} // namespace skin
