#pragma once
// The QML module corvane.application: the converter's view-model types as QML knows them,
// none of which a document may create.
namespace Tralume {

// The three view-model types with their pointer meta types, and the item's state and error
// enumerations (MediaItemViewModel.ConvertState).
void registerQmlTypes();

// Installs registerQmlTypes as a start-up routine of the application object, once per process
// however often it is called; it runs at once when the application object exists.
void registerQmlTypesStartup();

}  // namespace Tralume
