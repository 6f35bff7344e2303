#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace pulsoro {

bool loadQtTranslations(const QLocale &locale)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase has the texts of every widget the program shows; a few
    // languages come only as the older catalog of all of Qt, "qt".
    for (const QString &catalog : {QStringLiteral("qtbase"), QStringLiteral("qt")}) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        // An empty catalogue (English, Qt's own language) translates
        // nothing: it is not installed, and counts as none loaded (Qt 6.11's
        // installTranslator takes it and says true, earlier ones refused it).
        if (translator->load(locale, catalog, QStringLiteral("_"), folder) && !translator->isEmpty())
            return QCoreApplication::installTranslator(translator);
        delete translator;
    }
    return false;
}

} // namespace pulsoro
