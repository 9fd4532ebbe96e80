#pragma once
// Access to resources named by their path. Every request is granted; the first one loads the
// stored resource table from the settings group "Sandbox/resources".
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

namespace Base {

class Sandbox : public QObject {
    Q_OBJECT
public:
    explicit Sandbox(QObject* parent = nullptr);

    Q_INVOKABLE static bool startAccessingResource(const QString& resource);
    Q_INVOKABLE static void stopAccessingResource(const QString& resource);

    // The stored resources read by the first startAccessingResource (empty before it).
    static const QMap<QString, QByteArray>& resources();
};

}  // namespace Base
