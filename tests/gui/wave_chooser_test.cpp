// The right-press flow: stop, ask, check, remember the folder, play.
#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "support/fakes.h"
#include "wave/wave_chooser.h"

namespace pulsoro {
namespace {

class WaveChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("loops"));
        // The file stays empty: the fake player decodes nothing, so the flow needs no more than a
        // name that exists.
        QFile f(dir.filePath("loops/beat.wav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One list for all three fakes keeps the order of steps across objects, which separate
        // lists would lose.
        player.journal = &journal;
        dialog.journal = &journal;
        messageBox.journal = &journal;
    }
    void choose() { chooseWaveFile(nullptr, player, dialog, messageBox, lastFolder); }

    QTemporaryDir dir;
    QStringList journal;
    testing::FakeWavePlayer player;
    testing::FakeFileDialog dialog;
    testing::FakeMessageBox messageBox;
    // Neither empty nor the temporary folder, so a folder left alone can be told from one that was
    // written.
    QString lastFolder = QStringLiteral("/remembered");
};

TEST_F(WaveChooserTest, EndsAsTheChoiceDecides)
{
    const QString beat = dir.filePath("loops/beat.wav");
    const struct {
        const char *name;
        std::optional<QString> answer;
        QStringList expected;
        // The folder expected afterwards, without the file name: loops/beat.wav leaves loops.
        QString lastPath;
    } cases[] = {
        // This dialog runs no event loop, so the sound output is not
        // readied (see below).
        {"cancel", std::nullopt, {"player: stop", "player: close", "dialog"}, "/remembered"},
        {"name that names nothing",
         dir.filePath("loops/typed.wav"),
         {"player: stop", "player: close", "dialog", "msgbox: File not found"},
         "/remembered"},
        {"existing file",
         beat,
         {"player: stop", "player: close", "dialog", "player: stop", "player: close", "player: open " + beat,
          "player: play"},
         dir.filePath("loops")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through the whole table, so entries of the previous row would spoil
        // this comparison.
        journal.clear();
        messageBox.shown.clear();
        // A row that picks an existing file changes the folder; putting it back keeps the rows
        // independent of their order.
        lastFolder = QStringLiteral("/remembered");
        dialog.answer = c.answer;
        choose();
        EXPECT_EQ(journal, c.expected);
        EXPECT_EQ(lastFolder, c.lastPath);
    }
}

// A dialog that runs the event loop while it shows, as a modal one does.
class LoopingDialog : public testing::FakeFileDialog {
public:
    std::optional<QString> showOpen(QWidget *parent, const OpenDialogOptions &options) override
    {
        journal->push_back("dialog shown");
        // qWaitFor handles events until the entry appears or 1000 ms pass, which lets a deferred
        // prepare run. EXPECT is needed here because ASSERT returns no value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitFor([this] { return journal->contains("player: prepare"); }, 1000))
            << "the output was not readied while the dialog showed";
        // The base call adds the "dialog" entry, so that entry marks the end of the wait.
        return FakeFileDialog::showOpen(parent, options);
    }
};

// The sound output gets ready while the dialog shows, with no command of
// its own, not before: its first load would hold up the dialog's.
TEST_F(WaveChooserTest, ReadiesTheSoundOutputWhileTheDialogShows)
{
    LoopingDialog looping;
    looping.journal = &journal;
    for (const std::optional<QString> &answer :
         {std::optional<QString>(), std::optional(dir.filePath("loops/beat.wav"))}) {
        journal.clear();
        looping.answer = answer;
        chooseWaveFile(nullptr, player, looping, messageBox, lastFolder);
        // A chosen file adds more steps after these five, so the comparison covers the common
        // start alone.
        ASSERT_GE(journal.size(), 5);
        EXPECT_EQ(journal.mid(0, 5),
                  (QStringList{"player: stop", "player: close", "dialog shown", "player: prepare", "dialog"}));
        // Counts over the whole journal, so a second prepare after the dialog fails too.
        EXPECT_EQ(journal.count("player: prepare"), 1);
    }
}

TEST_F(WaveChooserTest, NotFoundBoxHasItsTextAndTitle)
{
    dialog.answer = dir.filePath("nothing.wav");
    choose();
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].text, "File not found");
    EXPECT_EQ(messageBox.shown[0].title, "Error !");
}

TEST_F(WaveChooserTest, DialogOpensInTheRememberedFolderWithAnEmptyName)
{
    lastFolder.clear(); // first run: nothing remembered
    dialog.answer = dir.filePath("loops/beat.wav");
    choose();
    // The first press stores loops in lastFolder; the second must hand it to the dialog as
    // initDir.
    choose();
    ASSERT_EQ(dialog.shown.size(), 2u);
    for (const OpenDialogOptions &o : dialog.shown) {
        EXPECT_EQ(o.defaultExt, "*.WAV");
        EXPECT_EQ(o.dialogTitle, "Load WaveFile");
        EXPECT_EQ(o.filter, "Load Wavefile (*.WAV)|*.WAV|");
        EXPECT_EQ(o.fileName, "");
    }
    EXPECT_EQ(dialog.shown[0].initDir, "");
    EXPECT_EQ(dialog.shown[1].initDir, dir.filePath("loops"));
}

} // namespace
} // namespace pulsoro
