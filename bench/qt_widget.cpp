// The Qt floor: a bare frameless widget with the same face and pressed
// picture as the main window, swapped on a left press and back on release.
//   bench-qt-widget [--text] [X Y]   (centred on the screen without a place)
// --text also paints a tempo in the display, in the main window's font, to
// show what the font system alone costs at start-up.
// With BENCH_TRACE_TAPS=1 every press prints the clock the program reads
// (milliseconds of CLOCK_BOOTTIME, cut the same way) and the X server's time
// of the event, so the timing bench has a floor too.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

const QRect kTapRect(18, 120, 163, 95);

unsigned bootMs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<unsigned>(static_cast<unsigned long long>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

class Floor : public QWidget {
public:
    explicit Floor(bool text) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), text_(text)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(198, 230);
        setWindowTitle(QStringLiteral("bench-qt-widget"));
        const char *trace = std::getenv("BENCH_TRACE_TAPS");
        trace_ = trace && *trace == '1';
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.drawPixmap(0, 0, face_);
        if (text_) {
            QFont f(QStringLiteral("Arial"));
            f.setPointSize(36);
            f.setWeight(QFont::Bold);
            p.setFont(f);
            p.setPen(QColor(0x00, 0xC0, 0x00));
            p.drawText(QRect(44, 73, 112, 50), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("120"));
        }
        if (pressed_)
            p.drawPixmap(kTapRect.topLeft(), tap_);
    }
    void mousePressEvent(QMouseEvent *e) override { press(e, true); }
    void mouseReleaseEvent(QMouseEvent *e) override { press(e, false); }

private:
    void press(QMouseEvent *e, bool down)
    {
        if (e->button() != Qt::LeftButton || (down && !kTapRect.contains(e->position().toPoint())))
            return;
        if (pressed_ == down)
            return;
        pressed_ = down;
        if (down && trace_)
            std::fprintf(stderr, "bench: tap at %u ms, server %llu ms\n", bootMs(),
                         static_cast<unsigned long long>(e->timestamp()));
        update(kTapRect);
    }

    QPixmap face_{QStringLiteral(":/skin/main_skin.png")};
    QPixmap tap_{QStringLiteral(":/skin/tap_pressed.png")};
    bool pressed_ = false;
    bool trace_ = false;
    bool text_ = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool text = argc > 1 && QByteArrayView(argv[1]) == "--text";
    Floor w(text);
    const int place = text ? 2 : 1;
    if (argc == place + 2) {
        w.move(QString::fromLocal8Bit(argv[place]).toInt(), QString::fromLocal8Bit(argv[place + 1]).toInt());
    } else {
        const QRect area = w.screen()->geometry();
        w.move(area.x() + (area.width() - w.width()) / 2, area.y() + (area.height() - w.height()) / 2);
    }
    w.show();
    return QApplication::exec();
}
