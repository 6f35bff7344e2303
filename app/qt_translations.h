// Qt's own texts (the file chooser's buttons, labels and menus, the message
// box's buttons) in the language of the locale, from the translations Qt
// installs (Debian: qt6-translations-l10n). The program's own texts are
// fixed and stay as they are.
#pragma once

#include <QLocale>

namespace pulsoro {

// Installs a translator into the running application; false when none was
// loaded: for English, Qt's own language, and for a language Qt has no
// translation for, or when the package is missing.
bool loadQtTranslations(const QLocale &locale = QLocale::system());

} // namespace pulsoro
