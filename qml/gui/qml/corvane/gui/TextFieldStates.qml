// The states a text field's content can be in.
import QtQuick 2.15

QtObject {
    enum ContentStates {
        DefaultState,
        LoadingState,
        ErrorState
    }
}
