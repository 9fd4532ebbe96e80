#pragma once
// The converted-items file as a test reads it back: the titles it holds, in file order. Header
// only, for the Qt test programs.
#include <QDomDocument>
#include <QFile>
#include <QString>
#include <QStringList>

namespace tralume::test {

// "<unreadable>" alone when the file cannot be read or parsed.
inline QStringList stored_titles(const QString& path) {
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file)) return {QStringLiteral("<unreadable>")};
    QStringList titles;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        titles << e.attribute(QStringLiteral("title"));
    return titles;
}

}  // namespace tralume::test
