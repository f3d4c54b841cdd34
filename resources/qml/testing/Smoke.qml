import QtQuick

Rectangle {
    width: 320
    height: 200
    color: "white"
}
