#pragma once
// The native half of the "corvane.gui" QML module (the types QML documents cannot express
// themselves, the application's translator, QAction, the icon tint) and the choice-list type that the toolkit
// adds to "corvane.base".
namespace Gui {

// Installs registerGuiQmlTypes as a start-up routine of the application object, once per
// process however often it is called, together with the framework's own routines. When the
// application object already exists the routine runs at once.
void registerGuiQmlTypesStartup();

void registerGuiQmlTypes();

}  // namespace Gui
