#pragma once
// The "corvane.mvvm" QML module: the window service as the creatable type "Dialog", so that
// a document makes its own instance, and the service's enumerations as meta types.
namespace Mvvm {

// Installs registerMvvmQmlTypes as a start-up routine of the application object, once per
// process however often it is called; it runs when the application object is constructed
// (at once when one exists already). Called from this library's static initialisation.
void registerMvvmQmlTypesStartup();

void registerMvvmQmlTypes();

}  // namespace Mvvm
