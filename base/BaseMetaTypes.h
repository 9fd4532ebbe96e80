#pragma once
// The framework's signal argument types and enumerations must be known to the meta-type
// system before the first queued connection, QVariant or QML binding carries them.

namespace Base {

// Installs registerBaseMetaTypes as a start-up routine of the application object, once per
// process however often it is called (every object file that uses the types calls it from
// its static initialisation). When the application object already exists the routine runs at
// once.
void addBaseMetaTypesPreRoutine();

// Registers the framework's meta types; later calls return the ids of the first.
void registerBaseMetaTypes();

}  // namespace Base
