// The shell's command line: its options, the parse that never stops the start, the feeds given
// as paths and the table of log files.
#include "AppInitializer.h"

#include "softwareupdate/Parameters.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace AppUtils {
namespace {

// Built once per process, in this order.
const QList<QCommandLineOption>& sharedOptions() {
    static const QList<QCommandLineOption> list{
        QCommandLineOption({QStringLiteral("m"), QStringLiteral("messages")}, QStringLiteral("Path to messages xml."),
                           QStringLiteral("path"), QString()),
        QCommandLineOption({QStringLiteral("a"), QStringLiteral("appcast")}, QStringLiteral("Path to appcast xml."),
                           QStringLiteral("path"), QString()),
        QCommandLineOption({QStringLiteral("l"), QStringLiteral("locale")},
                           QStringLiteral("Change app locale: 'en', 'de', 'fr' etc."), QStringLiteral("locale"),
                           QString()),
        QCommandLineOption({QStringLiteral("lg"), QStringLiteral("log")},
                           QStringLiteral("Enable additional logging sources"), QStringLiteral("log sources"),
                           QString()),
    };
    return list;
}

}  // namespace

QList<QCommandLineOption> AppInitializer::options() { return commandLineOptions() + sharedOptions(); }

void AppInitializer::parseCommandLine(const QStringList& arguments) {
    // Declared only: the shell prints no help or version text and never stops for them.
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(options());
    // Unknown options (the update hand-over switches among them) must not disturb the start.
    (void)parser.parse(arguments);
    parameters = QSharedPointer<SoftwareUpdate::Parameters>(new SoftwareUpdate::Parameters(arguments));
}

QString AppInitializer::feedLocation(const QString& value) {
    if (value.isEmpty()) return value;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(value).hasMatch()) return value;
    // Encoded: a space or a letter beyond ASCII in the path stays part of a valid address.
    return QUrl::fromLocalFile(QFileInfo(value).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

void AppInitializer::addLogFile(const QString& channel, const QString& path) { logFiles.emplace(channel, path); }

}  // namespace AppUtils
