// Qt's own texts in the wave chooser follow the locale once the program has
// loaded Qt's translations: under a German locale every button, label and
// tool tip of the dialog is German, under an English one English. The
// dialog's title and filter are the program's own and stay.
#include <set>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include "app/qt_translations.h"
#include "platform/qt_services.h"

namespace pulsoro {
namespace {

// The texts a user reads on the dialog: buttons, labels and tool tips.
std::set<QString> textsOf(QFileDialog &dialog)
{
    std::set<QString> texts;
    const auto add = [&texts](QString text) {
        text.remove(QLatin1Char('&'));
        if (!text.trimmed().isEmpty())
            texts.insert(text);
    };
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
        if (button->isVisible()) {
            add(button->text());
            add(button->toolTip());
        }
    }
    for (QLabel *label : dialog.findChildren<QLabel *>())
        if (label->isVisible())
            add(label->text());
    return texts;
}

// Shows the real chooser once and returns the texts on it.
std::set<QString> chooserTexts(const QString &folder)
{
    OpenDialogOptions options;
    options.dialogTitle = QStringLiteral("Load WaveFile");
    options.filter = QStringLiteral("Load Wavefile (*.WAV)|*.WAV|");
    options.initDir = folder;
    std::set<QString> texts;
    QString title;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            texts = textsOf(*dialog);
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    timer.start(20);
    QWidget parent;
    QtFileDialog chooser;
    chooser.showOpen(&parent, options);
    EXPECT_EQ(title, "Load WaveFile");
    return texts;
}

void removeTranslators()
{
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

const std::set<QString> kEnglish = {"Open", "Cancel",           "Look in:",          "File name:", "Files of type:",
                                    "Back", "Parent Directory", "Create New Folder", "List View",  "Detail View"};
const std::set<QString> kGerman = {"Öffnen",
                                   "Abbrechen",
                                   "Suchen in:",
                                   "Dateiname:",
                                   "Dateien des Typs:",
                                   "Zurück",
                                   "Übergeordnetes Verzeichnis",
                                   "Neuen Ordner erstellen",
                                   "Liste",
                                   "Details"};

TEST(QtTranslations, TheChoosersOwnTextsAreInTheLocalesLanguage)
{
    struct Language {
        QLocale locale;
        std::set<QString> wanted; // each shown
        std::set<QString> unwanted; // none shown
        bool translated; // English is Qt's own; its catalog is empty
    };
    const Language languages[] = {
        {QLocale(QLocale::German, QLocale::Germany), kGerman, kEnglish, true},
        {QLocale(QLocale::English, QLocale::UnitedStates), kEnglish, kGerman, false},
    };
    QTemporaryDir folder, config;
    ASSERT_TRUE(folder.isValid() && config.isValid());
    // The dialog's own memory goes here, not to the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    for (const Language &language : languages) {
        SCOPED_TRACE(language.locale.name().toStdString());
        const QString catalog = QStringLiteral("%1/qtbase_%2.qm")
                                    .arg(QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                         QLocale::languageToCode(language.locale.language()));
        if (!QFile::exists(catalog))
            GTEST_SKIP() << catalog.toStdString()
                         << " is missing: Qt's translations (qt6-translations-l10n) are not installed";
        ASSERT_EQ(loadQtTranslations(language.locale), language.translated);
        const std::set<QString> texts = chooserTexts(folder.path());
        removeTranslators();
        std::string shown;
        for (const QString &text : texts)
            shown += " [" + text.toStdString() + "]";
        for (const QString &text : language.wanted)
            EXPECT_TRUE(texts.count(text)) << "\"" << text.toStdString() << "\" is not shown; shown:" << shown;
        for (const QString &text : language.unwanted)
            EXPECT_FALSE(texts.count(text)) << "\"" << text.toStdString() << "\" is shown untranslated";
    }
}

TEST(QtTranslationsMissing, ALanguageQtHasNoTranslationForLoadsNothing)
{
    EXPECT_FALSE(loadQtTranslations(QLocale(QLocale::Zulu, QLocale::SouthAfrica)));
    EXPECT_TRUE(qApp->findChildren<QTranslator *>().isEmpty());
}

} // namespace
} // namespace pulsoro
