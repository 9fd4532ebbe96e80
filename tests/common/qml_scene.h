#pragma once
// The QML engine as the start-up chain prepares it for the program's windows (the bundles'
// import paths, the framework's QML types, a theme as "themeContext" where a case wants one),
// a watch that records every QML warning and error, and a window to show items in.
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>

namespace tralume::test {

inline const QStringList& bundleImportPaths() {
    static const QStringList paths = {
        QStringLiteral("qrc:/base/qml"),       QStringLiteral("qrc:/gui/qml"),
        QStringLiteral("qrc:/notification/View"), QStringLiteral("qrc:/Brisel/Qml"),
        QStringLiteral("qrc:/pelorinbase/Qml")};
    return paths;
}

inline void addBundleImportPaths(QQmlEngine& engine) {
    for (const QString& path : bundleImportPaths()) engine.addImportPath(path);
}

// Records the QML warnings and errors (the engine's own and console output of documents)
// while it lives; other messages pass to the previous handler.
class qml_warnings {
public:
    qml_warnings() {
        QMutexLocker lock(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&qml_warnings::handle);
    }
    ~qml_warnings() {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    qml_warnings(const qml_warnings&) = delete;
    qml_warnings& operator=(const qml_warnings&) = delete;

    QStringList messages() const {
        QMutexLocker lock(&mutex());
        return m_messages;
    }
    void clear() {
        QMutexLocker lock(&mutex());
        m_messages.clear();
    }

private:
    static QMutex& mutex() {
        static QMutex instance;
        return instance;
    }
    static qml_warnings*& current() {
        static qml_warnings* instance = nullptr;
        return instance;
    }
    static bool fromQml(const QMessageLogContext& context, const QString& text) {
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        const QString file = QString::fromUtf8(context.file ? context.file : "");
        return category == QLatin1String("qml") || category == QLatin1String("js") ||
               file.startsWith(QLatin1String("qrc:")) || file.startsWith(QLatin1String("file:")) ||
               text.contains(QLatin1String("qrc:/")) || text.contains(QLatin1String(".qml")) ||
               text.startsWith(QLatin1String("<Unknown File>:"));  // the engine's errors without a document
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&mutex());
            qml_warnings* self = current();
            if (self && type != QtDebugMsg && type != QtInfoMsg && fromQml(context, text)) {
                self->m_messages << text;
                return;
            }
            previous = self ? self->m_previous : nullptr;
        }
        if (previous) previous(type, context, text);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

// The kit's theme as "themeContext", as the start-up chain installs it for every window. It
// goes with the engine, after the singletons that read it.
inline QObject* installBriselTheme(QQmlEngine& engine) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Brisel/Qml/corvane/gui/brisel/Theme.qml")));
    QObject* theme = component.create();
    if (!theme) return nullptr;
    theme->setParent(&engine);
    engine.rootContext()->setContextProperty(QStringLiteral("themeContext"), theme);
    return theme;
}

// Creates the document (text with a URL for its errors, or a URL) in `context`; null with the
// errors in `errors` when it does not build.
inline QObject* createQml(QQmlEngine& engine, const QByteArray& text, QString* errors = nullptr,
                          QQmlContext* context = nullptr, const QUrl& url = QUrl(QStringLiteral("qrc:/scene.qml"))) {
    QQmlComponent component(&engine);
    component.setData(text, url);
    QObject* object = component.create(context);
    if (!object && errors) *errors = component.errorString();
    return object;
}

inline QObject* createQml(QQmlEngine& engine, const QUrl& url, QString* errors = nullptr,
                          QQmlContext* context = nullptr) {
    QQmlComponent component(&engine, url);
    QObject* object = component.create(context);
    if (!object && errors) *errors = component.errorString();
    return object;
}

// The value of one expression in a document that imports the framework's scripts as real
// documents do: QtQuick with them, without which Qt.rgba has no colour type and gives undefined.
inline QVariant evaluateQml(QQmlEngine& engine, const QString& expression, QString* errors = nullptr) {
    QScopedPointer<QObject> object(createQml(
        engine,
        QStringLiteral("import QtQuick 2.15\nimport corvane.base 1.0\nQtObject { property var value: %1 }")
            .arg(expression)
            .toUtf8(),
        errors, nullptr, QUrl(QStringLiteral("qrc:/expression.qml"))));
    return object ? object->property("value") : QVariant();
}

// Waits on a state, with a guard against hangs only.
inline bool settle(const std::function<bool()>& state) { return QTest::qWaitFor(state, 60000); }

// The first descendant item (or the item itself) named `name`.
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// The item as the scene graph draws it, in its own coordinates (a window's own grab gives
// nothing on the offscreen platform with the software scene graph); null when the grab does not
// finish.
inline QImage grabItem(QQuickItem* item) {
    const QSharedPointer<QQuickItemGrabResult> grab = item ? item->grabToImage() : nullptr;
    if (!grab) return {};
    bool ready = false;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&ready] { ready = true; });
    if (!settle([&ready] { return ready; })) return {};
    return grab->image();
}

// The colour an icon shows inside `area` of a grabbed window: of the pixels there, the one that
// differs most from the area's top-left corner, which the icon leaves to its background.
inline QColor inkColour(const QImage& picture, const QRect& area) {
    const QRect inside = area & picture.rect();
    if (inside.isEmpty()) return {};
    const QRgb corner = picture.pixel(inside.topLeft());
    auto distance = [corner](QRgb c) {
        return qAbs(qRed(c) - qRed(corner)) + qAbs(qGreen(c) - qGreen(corner)) + qAbs(qBlue(c) - qBlue(corner));
    };
    QRgb ink = corner;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (distance(picture.pixel(x, y)) > distance(ink)) ink = picture.pixel(x, y);
    return QColor(ink);
}

// `colour` at `opacity` over `background`, as the scene graph blends an item.
inline QColor blended(const QColor& colour, const QColor& background, double opacity) {
    auto mix = [opacity](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(mix(colour.red(), background.red()), mix(colour.green(), background.green()),
                  mix(colour.blue(), background.blue()));
}

// Whether two colours are alike but for rounding and smoothing.
inline bool sameColour(const QColor& a, const QColor& b, int tolerance = 10) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Every descendant item named `name` (the rows of a list), the topmost on screen first.
inline QList<QQuickItem*> itemsTopFirst(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == name) found << item;
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    if (root) walk(root);
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return found;
}

// Delivers what the event loop still owes: posted events and deferred deletes, those they post
// in turn included. An item left for a deferred delete keeps its pictures, and Qt Quick releases a
// picture through the loader of the engine recorded with it: after that engine has gone, the
// loader found may be another engine's, or one whose thread has already ended.
inline void deliverPending() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One scene document in a shown, active 800 x 600 window, for cases that press keys, click and
// scroll. `prepare` runs on the engine before the document is built (context properties).
//
// It ends in the order in which nothing outlives what it needs: the document, then the window,
// then the engine, each followed by what the event loop owes. The engine lives on the heap: one
// on the stack sits at the same address in every case, and a picture released late would find
// the next case's engine by that address.
class qml_window_scene {
public:
    explicit qml_window_scene(const QByteArray& qml, const std::function<void(QQmlEngine&)>& prepare = {}) {
        addBundleImportPaths(engine);
        if (prepare) prepare(engine);
        root.reset(createQml(engine, qml, &errors));
        window.resize(800, 600);
        if (auto* item = qobject_cast<QQuickItem*>(root.data())) item->setParentItem(window.contentItem());
        window.show();
        window.requestActivate();
    }
    ~qml_window_scene() {
        delete root.take();
        deliverPending();
        m_window.reset();
        deliverPending();
        m_engine.reset();
        deliverPending();
    }
    qml_window_scene(const qml_window_scene&) = delete;
    qml_window_scene& operator=(const qml_window_scene&) = delete;

    // The document built and the window can take input.
    bool ready() {
        return root && settle([this] { return window.isExposed() && window.isActive(); });
    }
    QQuickItem* item(const QString& name) { return findItem(window.contentItem(), name); }
    QObject* object(const QString& name) { return root ? root->findChild<QObject*>(name) : nullptr; }

private:
    std::unique_ptr<QQmlEngine> m_engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> m_window = std::make_unique<QQuickWindow>();

public:
    QQmlEngine& engine = *m_engine;
    QQuickWindow& window = *m_window;
    QScopedPointer<QObject> root;
    QString errors;
};

}  // namespace tralume::test
