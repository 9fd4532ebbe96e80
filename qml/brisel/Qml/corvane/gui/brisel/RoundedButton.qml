// A primary button with round ends.
import QtQuick 2.15

PrimaryButton {
    radius: height / 2
}
