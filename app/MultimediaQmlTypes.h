#pragma once
// The QML module corvane.multimedia: the player types that documents and view-model properties
// refer to, and the picture item.

namespace Multimedia {

// Registers the module's types (the player pointer meta type, the uncreatable Player, the
// VideoSurface item).
void registerMultimediaQmlTypes();

// Installs registerMultimediaQmlTypes as a start-up routine of the application object, once per
// process however often it is called; it runs at once when the application object exists.
void registerMultimediaQmlTypesStartup();

}  // namespace Multimedia
