#pragma once
// GoogleTest prints Qt's rectangles, sizes and margins as numbers instead of their bytes.
#include <QMargins>
#include <QRect>
#include <QSize>

#include <ostream>

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QMargins& m, std::ostream* os) {
    *os << "margins " << m.left() << " " << m.top() << " " << m.right() << " " << m.bottom();
}
