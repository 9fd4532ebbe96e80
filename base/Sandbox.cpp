#include "Sandbox.h"

#include <QSettings>

namespace Base {
namespace {

QMap<QString, QByteArray>& table() {
    static QMap<QString, QByteArray> resources;
    return resources;
}

bool tableFilled = false;

void fillTable() {
    QSettings settings;
    settings.beginGroup(QStringLiteral("Sandbox/resources"));
    // Keys hold the path as Base64 of its UTF-8 form. Base64 may contain "/", which settings
    // read as a group separator: take every key below the group, not only its direct children.
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        const QString path = QString::fromUtf8(QByteArray::fromBase64(key.toLatin1()));
        table()[path] = settings.value(key).toByteArray();
    }
    settings.endGroup();
}

}  // namespace

Sandbox::Sandbox(QObject* parent) : QObject(parent) {}

bool Sandbox::startAccessingResource(const QString&) {
    if (!tableFilled) {
        fillTable();
        tableFilled = true;
    }
    return true;
}

void Sandbox::stopAccessingResource(const QString&) {}

const QMap<QString, QByteArray>& Sandbox::resources() { return table(); }

}  // namespace Base
