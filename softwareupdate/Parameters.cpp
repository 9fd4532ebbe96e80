/*
 * Registers the three switches with a command line parser, parses the arguments once in the
 * constructor, and answers each query from that result.
 */
#include "Parameters.h"

namespace SoftwareUpdate {

Parameters::Parameters(const QStringList& arguments) {
    // The third argument names a value, which makes each option take one: in "--suupdated 1" the
    // "1" belongs to the option.
    for (const QString& name : {installOptionName(), noLaunchOptionName(), updatedOptionName()})
        parser.addOption(QCommandLineOption(name, QString(), name));
    // parse, not process: the program's other options must neither print nor exit.
    parser.parse(arguments);
}

bool Parameters::isInstall() const { return parser.isSet(installOptionName()); }

QString Parameters::installPath() const {
    const QStringList values = parser.values(installOptionName());
    // last() needs a non-empty list.
    return values.isEmpty() ? QString() : values.last();
}

bool Parameters::isNoLaunch() const { return parser.isSet(noLaunchOptionName()); }

bool Parameters::isUpdated() const { return parser.isSet(updatedOptionName()); }

QString Parameters::installOptionName() { return QStringLiteral("suinstall"); }

QString Parameters::noLaunchOptionName() { return QStringLiteral("sunolaunch"); }

QString Parameters::updatedOptionName() { return QStringLiteral("suupdated"); }

}  // namespace SoftwareUpdate
