#pragma once
// The GUI toolkit's value types and the pointer types under which its objects travel in
// QVariant values and QML properties, known before any QML engine exists.
namespace Gui {

// Installs registerGuiMetaTypes as a start-up routine of the application object, once per
// process however often it is called, together with the framework's own routines. When the
// application object already exists the routine runs at once.
void registerGuiMetaTypesStartup();

void registerGuiMetaTypes();

}  // namespace Gui
