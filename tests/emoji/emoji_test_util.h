#pragma once
// Small helpers shared by the emoji tests.
#include "Emoji.h"

#include <QString>

#include <initializer_list>
#include <string>

namespace emoji_test {

inline QString text(std::initializer_list<char32_t> codePoints) {
    QString s;
    for (char32_t c : codePoints) {
        if (QChar::requiresSurrogates(c)) {
            s += QChar(QChar::highSurrogate(c));
            s += QChar(QChar::lowSurrogate(c));
        } else {
            s += QChar(static_cast<char16_t>(c));
        }
    }
    return s;
}

inline std::string utf8(std::initializer_list<char32_t> codePoints) {
    return text(codePoints).toStdString();
}

inline int find(const QString& s, int* length = nullptr) {
    return Emoji::Find(s.constData(), s.constData() + s.size(), length);
}

// Index of the entry whose text is exactly s, or -1 (the table must be built).
inline int indexOf(const QString& s) {
    for (int i = 0; const Emoji::Entry* e = Emoji::At(i); ++i)
        if (e->text == s)
            return i;
    return -1;
}

}  // namespace emoji_test
