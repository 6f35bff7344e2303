// Readable QString values in test failure messages.
#pragma once

#include <ostream>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Formats Qt values for GoogleTest, which finds PrintTo by argument-dependent lookup, so the
// overloads must stay in the global namespace beside Qt's types.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QPoint &p, std::ostream *os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QSize &s, std::ostream *os) { *os << s.width() << " x " << s.height(); }
// Corner first, then size: QRect(18, 120, 163, 95) prints as (18, 120, 163 x 95).
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
