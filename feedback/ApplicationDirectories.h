#pragma once
// The folder each version of each of the maker's applications runs from, kept in one store
// of the organisation ("ApplicationDirectories") so that the applications can find each other.
#include <QList>
#include <QPair>
#include <QString>

#include <boost/optional.hpp>

namespace Feedback {

// (version, directory)
using ApplicationDirectory = QPair<QString, QString>;

// Records the running program's folder under its name and version.
void registerApplicationDirectory();
// The recorded versions of an application (name compared exactly), in the store's order.
QList<ApplicationDirectory> applicationDirectories(const QString& applicationName);
// The highest recorded version whose folder still exists; an entry without a folder never
// counts.
boost::optional<ApplicationDirectory> latestApplicationDirectory(const QString& applicationName);

}  // namespace Feedback
