// The Qt floor: a bare frameless widget with the same face and pressed
// picture as the main window, swapped on a left press or Space and back on
// release.
//   bench-qt-widget [OPTION...] [X Y]   (centred on the screen without a place)
// --text          also paints the tempo in the display, in the main window's
//                 font: the widget that draws what the program's first frame
//                 shows
// --title NAME    the window title (default bench-qt-widget)
// The rest each give the widget one setting of the program's main window, to
// find which of them costs time between a press and its picture:
// --tracking      mouse tracking on (moves without a button held arrive)
// --focus         strong focus policy on the window
// --accessible    an accessibility interface for the window, and a value
//                 change announced on every press
// --second-window a second, hidden top-level window with its own picture
// --two-pictures  a press also swaps a second, smaller picture inside the
//                 tap area, as the program does with its info button
// --tempo         a press also shows the tempo of the last two presses in
//                 the display when it moved by more than 5 %, as the program
//                 does (implies --text)
// --text-update   a press also repaints the display, its text unchanged
//                 (implies --text): the repaint without the new text
// --region-update a press also repaints the display's rectangle, with no
//                 text in it: the larger repaint alone
// --dialog FOLDER a right press shows Qt's own file dialog in FOLDER, titled
//                 and filtered as the program's, modal, destroyed when it
//                 closes: the floor of the program's first dialog
// With BENCH_TRACE_TAPS=1 every press prints the clock the program reads
// (milliseconds of CLOCK_BOOTTIME, cut the same way) and the X server's time
// of the event, so the timing bench has a floor too.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

const QRect kTapRect(18, 120, 163, 95);
const QRect kInfoRect(91, 141, 25, 27);
const QRect kTempoRect(44, 73, 112, 50);

unsigned bootMs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<unsigned>(static_cast<unsigned long long>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

struct Options {
    bool text = false, tempo = false, textUpdate = false, regionUpdate = false, tracking = false, focus = false,
         accessible = false, secondWindow = false, twoPictures = false;
    QString name = QStringLiteral("bench-qt-widget");
    QString dialogFolder;
};

class Floor : public QWidget {
public:
    explicit Floor(const Options &o) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), o_(o)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(198, 230);
        setWindowTitle(o.name);
        setMouseTracking(o.tracking);
        if (o.focus)
            setFocusPolicy(Qt::StrongFocus);
        const char *trace = std::getenv("BENCH_TRACE_TAPS");
        trace_ = trace && *trace == '1';
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.drawPixmap(0, 0, face_);
        if (o_.text) {
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(48);
            f.setWeight(QFont::Bold);
            p.setFont(f);
            p.setPen(QColor(0x00, 0xC0, 0x00));
            p.drawText(kTempoRect, Qt::AlignHCenter | Qt::AlignTop, QString::number(shown_));
        }
        if (pressed_) {
            p.drawPixmap(kTapRect.topLeft(), tap_);
            if (o_.twoPictures)
                p.drawPixmap(kInfoRect.topLeft(), info_);
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && kTapRect.contains(e->position().toPoint()))
            press(true, e->timestamp());
        else if (e->button() == Qt::RightButton && !o_.dialogFolder.isEmpty())
            showDialog();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            press(false, e->timestamp());
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Space && !e->isAutoRepeat())
            press(true, e->timestamp());
    }
    void keyReleaseEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Space && !e->isAutoRepeat())
            press(false, e->timestamp());
    }

private:
    void showDialog()
    {
        QFileDialog dialog(this, QStringLiteral("Load WaveFile"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("Load Wavefile (*.WAV)"));
        dialog.setDirectory(o_.dialogFolder);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.exec();
    }

    void press(bool down, unsigned long long serverMs)
    {
        if (pressed_ == down)
            return;
        pressed_ = down;
        const unsigned now = bootMs();
        if (down && trace_)
            std::fprintf(stderr, "bench: tap at %u ms, server %llu ms\n", now, serverMs);
        if (down && o_.tempo && now != last_) {
            const int tempo = static_cast<int>(60000 / (now - last_));
            if (std::abs(tempo - shown_) * 20 > shown_) {
                shown_ = tempo;
                update(kTempoRect);
            }
        }
        if (down)
            last_ = now;
        if (o_.textUpdate || o_.regionUpdate)
            update(kTempoRect);
        update(kTapRect);
        if (o_.twoPictures)
            update(kInfoRect);
        if (down && o_.accessible) {
            ++presses_;
            QAccessibleValueChangeEvent event(this, presses_);
            QAccessible::updateAccessibility(&event);
        }
    }

    Options o_;
    QPixmap face_{QStringLiteral(":/skin/main_skin.png")};
    QPixmap tap_{QStringLiteral(":/skin/tap_pressed.png")};
    QPixmap info_{QStringLiteral(":/skin/info_rest.png")};
    bool pressed_ = false;
    bool trace_ = false;
    int presses_ = 0;
    int shown_ = 120;
    unsigned last_ = 0;
};

QAccessibleInterface *floorFactory(const QString &, QObject *object)
{
    if (auto *w = qobject_cast<QWidget *>(object); w && w->isWindow())
        return new QAccessibleWidget(w, QAccessible::Client, QStringLiteral("bench"));
    return nullptr;
}

// The hidden second window: a frameless tool window with a face of its own.
class Hidden : public QWidget {
public:
    Hidden() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(face_.size());
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawPixmap(0, 0, face_); }

private:
    QPixmap face_{QStringLiteral(":/skin/about_skin.png")};
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Options o;
    QStringList place;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView a(argv[i]);
        if (a == "--text")
            o.text = true;
        else if (a == "--tempo")
            o.text = o.tempo = true;
        else if (a == "--text-update")
            o.text = o.textUpdate = true;
        else if (a == "--region-update")
            o.regionUpdate = true;
        else if (a == "--tracking")
            o.tracking = true;
        else if (a == "--focus")
            o.focus = true;
        else if (a == "--accessible")
            o.accessible = true;
        else if (a == "--second-window")
            o.secondWindow = true;
        else if (a == "--two-pictures")
            o.twoPictures = true;
        else if (a == "--title" && i + 1 < argc)
            o.name = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--dialog" && i + 1 < argc)
            o.dialogFolder = QString::fromLocal8Bit(argv[++i]);
        else
            place << QString::fromLocal8Bit(argv[i]);
    }
    if (o.accessible)
        QAccessible::installFactory(floorFactory);
    std::unique_ptr<Hidden> hidden;
    if (o.secondWindow) {
        hidden = std::make_unique<Hidden>();
        hidden->move(0, 0); // made, as the program makes its panel, and not shown
    }
    Floor w(o);
    if (place.size() == 2) {
        w.move(place[0].toInt(), place[1].toInt());
    } else {
        const QRect area = w.screen()->geometry();
        w.move(area.x() + (area.width() - w.width()) / 2, area.y() + (area.height() - w.height()) / 2);
    }
    w.show();
    return QApplication::exec();
}
