#pragma once
// The "corvane.base" QML module: the framework's stateless services as singletons, its
// notifying types that QML may hold but not create, and two small QML objects.
namespace Base {

// Installs registerBaseQmlTypes as a start-up routine of the application object, once per
// process however often it is called (every object file that uses the module calls it from its
// static initialisation). When the application object already exists the routine runs at once.
void addBaseQmlTypesPreRoutine();

// Registers the module's types under "corvane.base" 1.0.
void registerBaseQmlTypes();

}  // namespace Base
