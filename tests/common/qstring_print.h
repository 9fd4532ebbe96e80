#pragma once
// GoogleTest prints a QString as its text in quotes instead of its bytes.
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
