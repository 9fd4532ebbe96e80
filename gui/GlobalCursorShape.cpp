/*
 * Pushes each shape onto the application's override stack and pops the latest on restore, so
 * nested uses bring back the earlier shape.
 */
#include "GlobalCursorShape.h"

#include <QCursor>
#include <QGuiApplication>

namespace Gui {
namespace Qml {

GlobalCursorShape::GlobalCursorShape(QObject* parent) : QObject(parent) {}

void GlobalCursorShape::setGlobalCursorShape(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(QCursor(shape)); }

void GlobalCursorShape::restoreCursorShape() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace Qml
}  // namespace Gui
