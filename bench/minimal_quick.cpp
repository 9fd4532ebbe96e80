// The yardstick of the start benchmark: the least a Qt Quick program does to show a window, one
// window titled "Minimal" with one text in it.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickView>
#include <QQuickItem>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickView view;
    view.setTitle(QStringLiteral("Minimal"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick 2.12\nRectangle { width: 800; height: 620; color: \"white\";"
                      " Text { anchors.centerIn: parent; text: \"Hello\" } }",
                      QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) return 1;
    view.setContent(QUrl(), &component, root);
    view.show();
    return application.exec();
}
