// The real dialog, message box and process end, driven from a timer while
// they run modally.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/qt_services.h"
#include "platform/time_bounds.h"
#include "support/stderr_capture.h"

namespace pulsoro {
namespace {

// Calls step with the modal widget of type W each time the timer fires,
// until step says it is done. Anything else that comes up modally (such as a
// nested box of the dialog's own) is recorded and closed; after the time
// limit the modal widget is closed so the test ends.
template <class W>
class ModalDriver {
public:
    explicit ModalDriver(std::function<bool(W &)> step) : step_(std::move(step))
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
        timer_.start(10);
    }
    QStringList strangers;
    bool timedOut = false;

private:
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (clock_.elapsed() > 10000) {
            timedOut = true;
            if (modal)
                modal->close();
            return;
        }
        if (!modal || done_)
            return;
        if (auto *w = qobject_cast<W *>(modal)) {
            done_ = step_(*w);
        } else {
            strangers << modal->metaObject()->className() + QStringLiteral(": ") + modal->windowTitle();
            modal->close();
        }
    }

    std::function<bool(W &)> step_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool done_ = false;
};

OpenDialogOptions chooserOptions(const QString &initDir)
{
    OpenDialogOptions o;
    o.defaultExt = "*.WAV";
    o.dialogTitle = "Load WaveFile";
    o.filter = "Load Wavefile (*.WAV)|*.WAV|";
    o.initDir = initDir;
    return o;
}

// The names the dialog lists in its current folder.
std::set<QString> listed(QFileDialog &dialog)
{
    std::set<QString> names;
    auto *view = dialog.findChild<QListView *>("listView");
    if (!view || !view->model())
        return names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names.insert(view->model()->index(row, 0, root).data().toString());
    return names;
}

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name : {"beat.wav", "BEAT.WAV", "Beat.Wav", "notes.txt", "beat.wav.bak"}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
        // The dialog's own memory goes here, not to the user's.
        ASSERT_TRUE(config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    }
    QTemporaryDir dir;
    QTemporaryDir config;
    QtFileDialog dialog;
};

TEST_F(FileDialogTest, ShowsTitleFilterFolderAndEveryCaseOfWav)
{
    const std::set<QString> wanted = {"beat.wav", "BEAT.WAV", "Beat.Wav", "sub"};
    std::set<QString> seen;
    ModalDriver<QFileDialog> driver([&](QFileDialog &d) {
        seen = listed(d);
        if (seen != wanted && seen.size() < 5)
            return false; // still loading
        EXPECT_EQ(d.windowTitle(), "Load WaveFile");
        EXPECT_EQ(d.nameFilters(), QStringList{"Load Wavefile (*.WAV)"});
        EXPECT_EQ(d.selectedNameFilter(), "Load Wavefile (*.WAV)");
        EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        auto *name = d.findChild<QLineEdit *>("fileNameEdit");
        EXPECT_TRUE(name && name->text().isEmpty());
        EXPECT_TRUE(d.isModal());
        d.reject();
        return true;
    });
    const std::optional<QString> result = dialog.showOpen(nullptr, chooserOptions(dir.path()));
    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(seen, wanted);
    EXPECT_EQ(result, std::nullopt); // cancel
    EXPECT_TRUE(driver.strangers.isEmpty()) << qPrintable(driver.strangers.join(", "));
}

// A look at the folder whose answer the test gives, by writing to its pipe.
class HeldFolderCheck : public FolderCheck {
public:
    ~HeldFolderCheck() override
    {
        for (const int fd : answerEnds)
            ::close(fd);
    }
    void answerLatest()
    {
        const std::int32_t error = 0;
        ASSERT_EQ(::write(answerEnds.back(), &error, sizeof error), ssize_t(sizeof error));
    }
    std::vector<QByteArray> looked;
    std::vector<int> answerEnds;

protected:
    int startLooking(const QByteArray &path) override
    {
        looked.push_back(path);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        answerEnds.push_back(ends[1]);
        return ends[0];
    }
};

// A folder that does not answer: the dialog opens in the home folder once
// the bound has passed, the windows answering meanwhile, and one line says
// why; the next showing waits for the same look again, and once the folder
// answers the dialog opens in it.
TEST_F(FileDialogTest, AQuietFolderGivesWayToTheHomeFolderUntilItAnswers)
{
    HeldFolderCheck check;
    QtFileDialog held(&check);
    // A home folder that exists, whatever the test's own is.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString log = config.filePath("stderr");
    const std::string line = "pulsoro: the folder " + QFile::encodeName(dir.path()).toStdString() +
                             " did not answer within " + std::to_string(bounds::kFolderAnswerMs) +
                             " ms; the dialog opens in the home folder\n";
    for (const bool answers : {false, false, true}) {
        SCOPED_TRACE(answers ? "answering" : "quiet");
        QElapsedTimer clock;
        qint64 answeredMeanwhileAt = -1;
        qint64 shownAt = -1;
        QString shownIn;
        // Stands for a tap while the folder is looked at.
        QTimer::singleShot(200, [&] { answeredMeanwhileAt = clock.elapsed(); });
        if (answers)
            QTimer::singleShot(300, [&] { check.answerLatest(); });
        ModalDriver<QFileDialog> driver([&](QFileDialog &d) {
            shownAt = clock.elapsed();
            shownIn = QDir(d.directory()).canonicalPath();
            d.reject();
            return true;
        });
        test::StderrCapture capture(log.toStdString());
        clock.start();
        EXPECT_EQ(held.showOpen(nullptr, chooserOptions(dir.path())), std::nullopt);
        const std::string said = capture.finish();
        EXPECT_FALSE(driver.timedOut);
        EXPECT_GE(answeredMeanwhileAt, 0);
        EXPECT_LT(answeredMeanwhileAt, 1000) << "the windows did not answer while the folder was looked at";
        if (answers) {
            EXPECT_EQ(shownIn, QDir(dir.path()).canonicalPath());
            EXPECT_LT(shownAt, bounds::kFolderAnswerMs);
            EXPECT_EQ(said.find("pulsoro:"), std::string::npos) << said;
        } else {
            EXPECT_EQ(shownIn, QDir(home.path()).canonicalPath());
            EXPECT_GE(shownAt, bounds::kFolderAnswerMs);
            EXPECT_LT(shownAt, bounds::kFolderAnswerMs + 1500);
            // One line of ours (the offscreen platform may add its own).
            EXPECT_EQ(said.rfind(line, 0), 0u) << said;
            EXPECT_EQ(said.find("pulsoro:", 1), std::string::npos) << said;
        }
    }
    // One look in all: each showing waited for it again, none piled up
    // another, and its answer opened the dialog in the folder.
    EXPECT_EQ(check.looked, std::vector<QByteArray>{QFile::encodeName(dir.path())});
    qputenv("HOME", savedHome);
}

TEST_F(FileDialogTest, TypedNamesComeBackWhetherOrNotTheyExist)
{
    const struct {
        const char *typed;
        QString expected;
    } cases[] = {
        {"Beat.Wav", dir.filePath("Beat.Wav")},
        {"typed.wav", dir.filePath("typed.wav")}, // names nothing: the caller says so, not the dialog
        {"beat", dir.filePath("beat.wav")}, // the default extension, in the case that exists
        {"nothing", dir.filePath("nothing.WAV")}, // names nothing: as given
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QString nameBoxAtStart = "unset";
        ModalDriver<QFileDialog> driver([&](QFileDialog &d) {
            auto *name = d.findChild<QLineEdit *>("fileNameEdit");
            auto *buttons = d.findChild<QDialogButtonBox *>("buttonBox");
            if (!name || !buttons)
                return false;
            nameBoxAtStart = name->text();
            name->setText(QString::fromUtf8(c.typed));
            QPushButton *open = buttons->button(QDialogButtonBox::Open);
            EXPECT_TRUE(open && open->isEnabled());
            if (open)
                open->click();
            return true;
        });
        const std::optional<QString> result = dialog.showOpen(nullptr, chooserOptions(dir.path()));
        EXPECT_FALSE(driver.timedOut);
        EXPECT_EQ(nameBoxAtStart, ""); // also after the previous choice
        EXPECT_EQ(result, std::optional<QString>(c.expected));
        EXPECT_TRUE(driver.strangers.isEmpty()) << qPrintable(driver.strangers.join(", "));
    }
}

std::vector<QFileDialog *> fileDialogs()
{
    std::vector<QFileDialog *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w))
            found.push_back(d);
    return found;
}

// The view the dialog shows its folder in.
QAbstractItemView *viewOf(QFileDialog &d)
{
    return d.viewMode() == QFileDialog::List ? static_cast<QAbstractItemView *>(d.findChild<QListView *>("listView"))
                                             : d.findChild<QAbstractItemView *>("treeView");
}

// One dialog serves every use; what the user did with it at one use (a
// folder scrolled, a file selected, a name typed with its completer list
// open, the other view) is gone at the next.
TEST_F(FileDialogTest, ALaterUseShowsNothingOfTheEarlierOne)
{
    QTemporaryDir many;
    ASSERT_TRUE(many.isValid());
    for (int i = 0; i < 150; ++i) {
        QFile f(many.filePath(QString("loop-%1.wav").arg(i, 3, 10, QChar('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto scrolled = [](QAbstractItemView *v) {
        return v->horizontalScrollBar()->value() + v->verticalScrollBar()->value();
    };

    QFileDialog *first = nullptr;
    QFileDialog::ViewMode built = QFileDialog::List;
    bool meddled = false;
    ModalDriver<QFileDialog> use1([&](QFileDialog &d) {
        if (listed(d).size() < 150)
            return false;
        first = &d;
        built = d.viewMode();
        auto *name = d.findChild<QLineEdit *>("fileNameEdit");
        name->setFocus();
        QTest::keyClicks(name, "loop-1");
        QAbstractItemView *list = viewOf(d);
        const QModelIndex far = list->model()->index(140, 0, list->rootIndex());
        list->setCurrentIndex(far);
        list->scrollTo(far);
        EXPECT_FALSE(name->text().isEmpty());
        EXPECT_GT(scrolled(list), 0);
        EXPECT_FALSE(list->selectionModel()->selectedIndexes().isEmpty());
        EXPECT_NE(QApplication::activePopupWidget(), nullptr);
        meddled = true;
        d.findChild<QToolButton *>(built == QFileDialog::List ? "detailModeButton" : "listModeButton")->click();
        EXPECT_NE(d.viewMode(), built);
        d.reject();
        return true;
    });
    EXPECT_EQ(dialog.showOpen(nullptr, chooserOptions(many.path())), std::nullopt);
    EXPECT_FALSE(use1.timedOut);
    ASSERT_TRUE(first);
    EXPECT_TRUE(meddled);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the completer list closes with the dialog";
    EXPECT_EQ(fileDialogs(), std::vector<QFileDialog *>{first}) << "kept for the next use";
    EXPECT_FALSE(first->isVisible());

    // The same folder again, then another one.
    for (const QString &folder : {many.path(), dir.path()}) {
        SCOPED_TRACE(folder.toStdString());
        bool inspected = false;
        ModalDriver<QFileDialog> use([&](QFileDialog &d) {
            const std::set<QString> names = listed(d);
            if (names.size() != (folder == many.path() ? 150u : 4u))
                return false;
            inspected = true;
            EXPECT_EQ(&d, first);
            EXPECT_EQ(d.windowTitle(), "Load WaveFile");
            EXPECT_EQ(d.nameFilters(), QStringList{"Load Wavefile (*.WAV)"});
            EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(folder).canonicalPath());
            EXPECT_EQ(d.viewMode(), built);
            auto *name = d.findChild<QLineEdit *>("fileNameEdit");
            EXPECT_TRUE(name->text().isEmpty());
            EXPECT_EQ(d.focusWidget(), name);
            QAbstractItemView *list = viewOf(d);
            EXPECT_TRUE(list->selectionModel()->selectedIndexes().isEmpty());
            EXPECT_EQ(scrolled(list), 0);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            d.reject();
            return true;
        });
        EXPECT_EQ(dialog.showOpen(nullptr, chooserOptions(folder)), std::nullopt);
        EXPECT_FALSE(use.timedOut);
        EXPECT_TRUE(inspected);
        EXPECT_TRUE(use.strangers.isEmpty()) << qPrintable(use.strangers.join(", "));
    }
    EXPECT_EQ(fileDialogs(), std::vector<QFileDialog *>{first});
}

// Whatever lies where Qt keeps its shared dialog state neither blocks the
// dialog nor is changed by it, from its first showing to its end.
TEST_F(FileDialogTest, QtsSharedDialogStateIsNeitherReadNorWritten)
{
    const QString target = config.filePath("QtProject.conf");
    ASSERT_EQ(QSettings(QSettings::UserScope, "QtProject").fileName(), target);
    // Another Qt program's history: the list view, not Qt's first one.
    const QByteArray foreign = "[FileDialog]\nlastVisited=file:///usr\nviewMode=List\n";
    // As root, a node of our own: a fault must not cost the system its /dev/null.
    const QString device = ::geteuid() == 0 ? config.filePath("null-device") : QStringLiteral("/dev/null");
    const struct {
        const char *what;
        std::function<void()> make;
        std::function<bool()> unchanged;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0); },
         [&] {
             struct stat st {};
             return ::lstat(QFile::encodeName(target).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
         }},
        {"a link to a device",
         [&] {
             if (device != "/dev/null") {
                 ASSERT_EQ(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
             }
             ASSERT_TRUE(QFile::link(device, target));
         },
         [&] {
             struct stat st {};
             return QFileInfo(target).symLinkTarget() == device &&
                    ::stat(QFile::encodeName(device).constData(), &st) == 0 && S_ISCHR(st.st_mode);
         }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(target)); },
         [&] {
             return QFileInfo(target).isDir() &&
                    QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
         }},
        {"another program's history",
         [&] {
             QFile f(target);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(foreign);
         },
         [&] {
             QFile f(target);
             return f.open(QIODevice::ReadOnly) && f.readAll() == foreign;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // Should the dialog open a FIFO there, the GUI thread would wait for
        // good: a writer from here lets it go on, and the test fails.
        std::atomic<bool> over{false}, rescued{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !over; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            while (!over) {
                const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_NONBLOCK);
                if (fd >= 0) {
                    rescued = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        {
            QtFileDialog own; // built, shown twice and destroyed here
            for (int use = 0; use < 2; ++use) {
                bool inspected = false;
                ModalDriver<QFileDialog> driver([&](QFileDialog &d) {
                    if (listed(d).size() < 4)
                        return false;
                    inspected = true;
                    EXPECT_EQ(d.viewMode(), QFileDialog::Detail);
                    EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
                    d.reject();
                    return true;
                });
                EXPECT_EQ(own.showOpen(nullptr, chooserOptions(dir.path())), std::nullopt);
                EXPECT_TRUE(inspected);
                EXPECT_FALSE(driver.timedOut);
            }
        }
        EXPECT_TRUE(fileDialogs().empty());
        over = true;
        watchdog.join();
        EXPECT_FALSE(rescued) << "the dialog waited on the FIFO";
        EXPECT_TRUE(c.unchanged());
        QFile::remove(target);
        QDir().rmdir(target);
    }
    if (device != "/dev/null")
        QFile::remove(device);
}

// A typed name without an extension, in a folder that holds these files:
// the default extension matches any letter case, the name does not.
TEST(DefaultExtension, MatchesTheExtensionInAnyCasePreferringTheGivenOne)
{
    const struct {
        std::vector<const char *> files;
        const char *typed;
        const char *chosen;
    } cases[] = {
        {{"beat.wav"}, "beat", "beat.wav"},
        {{"beat.WAV"}, "beat", "beat.WAV"},
        {{"Beat.Wav"}, "Beat", "Beat.Wav"},
        {{"beat.wAv"}, "beat", "beat.wAv"},
        {{"beat.wav", "beat.WAV", "beat.Wav"}, "beat", "beat.WAV"}, // the given case first
        {{"beat.Wav", "beat.wav"}, "beat", "beat.wav"}, // then small letters
        {{"Beat.Wav"}, "beat", "beat.WAV"}, // the name keeps its case
        {{"BEAT.WAV"}, "beat", "beat.WAV"},
        {{}, "beat", "beat.WAV"}, // nothing there: as given
        {{"beat"}, "beat", "beat.WAV"}, // a file without extension
        {{"beat.wav/"}, "beat", "beat.WAV"}, // a folder is no wave file
        {{"beat.wav"}, "beat.wav", "beat.wav"}, // an extension of its own
        {{"beat.mp3", "beat.mp3.wav"}, "beat.mp3", "beat.mp3"},
        {{"sub/"}, "sub", "sub"}, // a folder keeps its name
        {{"my beat.wav"}, "my beat", "my beat.wav"},
    };
    for (const auto &c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        for (const char *name : c.files) {
            const QString path = folder.filePath(QString::fromUtf8(name));
            if (path.endsWith(u'/')) {
                ASSERT_TRUE(QDir().mkpath(path));
            } else {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
        }
        SCOPED_TRACE(std::string(c.typed) + " among " + std::to_string(c.files.size()) + " files");
        EXPECT_EQ(withDefaultExtension(folder.filePath(QString::fromUtf8(c.typed)), "WAV"),
                  folder.filePath(QString::fromUtf8(c.chosen)));
    }
}

TEST(MessageBox, ShowsTextTitleAndOneOkButtonWithoutIcon)
{
    QtMessageBox box;
    bool inspected = false;
    ModalDriver<QMessageBox> driver([&](QMessageBox &m) {
        inspected = true;
        EXPECT_EQ(m.text(), "File not found");
        EXPECT_EQ(m.windowTitle(), "Error !");
        EXPECT_EQ(m.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(m.standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(m.buttons().size(), 1);
        EXPECT_TRUE(m.isModal());
        if (QAbstractButton *ok = m.button(QMessageBox::Ok))
            ok->click();
        return true;
    });
    box.show(nullptr, "File not found", "Error !");
    EXPECT_TRUE(inspected);
    EXPECT_FALSE(driver.timedOut);
}

class InputCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void keyPressEvent(QKeyEvent *) override { ++presses; }
};

TEST(Process, RunsItsCallbackThenEndsTheEventLoopWithNoFurtherInput)
{
    InputCounter window;
    QStringList order;
    {
        QtProcess process([&] { order << "before exit"; });
        QTimer::singleShot(0, [&] {
            process.endProcess();
            order << "handler returns";
        });
        // Input that the same pass of the loop still hands out.
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(&window, Qt::LeftButton);
            QTest::keyClick(&window, Qt::Key_Space);
        });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_EQ(order, (QStringList{"before exit", "handler returns"}));
        EXPECT_EQ(window.presses, 0);
    }
    // Gone with the process object: input flows again.
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(window.presses, 1);
}

} // namespace
} // namespace pulsoro
