#include "Dialog.h"

#include "ApplicationEnd.h"
#include "CenterInActiveWindow.h"
#include "DialogCallbacks.h"
#include "DialogNativeEventFilter.h"
#include "NoNetworkAccess.h"
#include "ImageProviderMetaType.h"
#include "SessionEnd.h"
#include "WindowPlacement.h"
#include "WindowsAside.h"

#include "FileSystem.h"
#include "ImageProvider.h"
#include "Log.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMap>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <optional>
#include <stdexcept>

namespace Mvvm {
namespace Qml {
namespace {

const char kOpenKey[] = "Dialog/openDialogDirectory";
const char kSaveKey[] = "Dialog/saveDialogDirectory";
const char kDirectoryKey[] = "Dialog/dirDialogDirectory";
const char kRectKey[] = "Dialog/mainWindowRect";
// The frame the window manager had put around the remembered rectangle, as four numbers (left,
// top, right, bottom). Before a window is mapped its frame is unknown, yet whether its screen had
// room for the minimum size depends on it. Absent (older settings): no frame.
const char kFrameKey[] = "Dialog/mainWindowFrame";

struct SharedState {
    QRect mainWindowRect;
    QMargins mainWindowFrame;
    QStringList importPaths;
    QMap<QString, QString> contextObjects;
    bool closeConfirmation = true;
};

SharedState& shared() {
    static SharedState state;
    return state;
}

QString captionOr(const QString& caption) {
    return caption.isEmpty() ? QCoreApplication::applicationName() : caption;
}

QObject* objectOf(const QVariant& value) {
    const int type = value.userType();
    if (QMetaType::typeFlags(type) & QMetaType::PointerToQObject) return *static_cast<QObject* const*>(value.constData());
    if (type == QMetaType::QObjectStar) return value.value<QObject*>();
    QVariant converted = value;
    return converted.convert(QMetaType::QObjectStar) ? converted.value<QObject*>() : nullptr;
}

// Every readable "QQuickImageProvider*" property of the view model becomes an image provider
// of the view under the property's name; the engine owns the proxy, the view model its store.
void addImageProviders(QQmlEngine* engine, QObject* viewModel) {
    const QMetaObject* meta = viewModel->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable() || qstrcmp(property.typeName(), "QQuickImageProvider*") != 0) continue;
        auto* provider = qvariant_cast<QQuickImageProvider*>(property.read(viewModel));
        if (!provider) continue;
        engine->addImageProvider(QString::fromLatin1(property.name()), new Base::Qml::ProxyImageProvider(provider));
    }
}

// Remembers the focus window around a nested dialog and gives the focus back afterwards.
class FocusKeeper {
public:
    FocusKeeper() : m_window(QGuiApplication::focusWindow()) {}
    ~FocusKeeper() {
        if (m_window) m_window->requestActivate();
    }

private:
    QPointer<QWindow> m_window;
};

void setHint(Qt::WindowFlags& flags, Qt::WindowType hint, const QVariant& value) {
    if (!value.isValid()) return;
    flags.setFlag(hint, value.toBool());
}

// Posted events and deferred deletes, those they post in turn included. Qt Quick releases a
// picture through the loader of the engine recorded with it; a picture released after that engine
// has gone may reach another engine's loader at the same address, or one whose thread has ended.
void deliverPending() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A frame as read from the settings: four numbers, each a side a window manager can draw;
// anything else is none.
QMargins frameFrom(const QVariant& value) {
    const QVariantList numbers = value.toList();
    if (numbers.size() != 4) return QMargins();
    int sides[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        sides[i] = numbers.at(i).toInt(&ok);
        if (!ok) return QMargins();
    }
    const QMargins frame(sides[0], sides[1], sides[2], sides[3]);
    return Gui::frameDrawable(frame) ? frame : QMargins();
}

QQuickItem* rootOf(QWindow* window) {
    auto* view = qobject_cast<QQuickView*>(window);
    return view ? view->rootObject() : nullptr;
}

// Where a file dialog starts: the folder itself, else its nearest existing parent, else the
// home folder. Given a folder that is missing, the dialog would open elsewhere with the folder's
// last name typed into its file-name field.
QString existingFolder(const QString& folder) {
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return QDir::homePath();
    QString path = QDir::cleanPath(folder);
    while (true) {
        const QFileInfo info(path);
        if (info.isDir()) return path;
        const QString parent = info.path();
        if (parent == path) return QDir::homePath();
        path = parent;
    }
}

// The screen whose available area holds most of the rectangle; null when it touches none.
QScreen* screenHolding(const QRect& rect) {
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(rect);
        const qint64 area = qint64(common.width()) * common.height();
        if (!common.isEmpty() && area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

// Puts the window at `wanted` (its client area) inside the available area of its screen with its
// frame, as far as the platform knows the frame before the window is shown (Gui::placeInArea).
// An area that leaves no room sizes nothing: the window keeps the rectangle it was given.
void placeOnScreen(QWindow* view, const QRect& wanted, const QScreen* screen) {
    if (!screen) {
        view->setGeometry(wanted);
        return;
    }
    view->create();
    const std::optional<Gui::WindowPlacement> placed =
        Gui::placeInArea(wanted, screen->availableGeometry(), view->frameMargins(), screen->devicePixelRatio(),
                         view->minimumSize(), view->maximumSize());
    if (!placed) {
        view->setGeometry(wanted);
        return;
    }
    view->setMinimumSize(placed->minimumSize);
    view->setMaximumSize(placed->maximumSize);
    view->setGeometry(placed->geometry);
}

// A window manager that draws a frame (a title bar with the window's buttons) gives its size
// only once it has taken the window, when the window is first shown: until then the window is
// placed as if it had none, and its title bar would open above the screen's edge or under a
// panel, out of the user's reach. Once the window is exposed with its frame settled, it is placed
// again, with its frame, if the frame reaches out of the available area.
class FramePlacement : public QObject {
public:
    explicit FramePlacement(QWindow* view) : QObject(view) { view->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Expose && type != QEvent::Resize && type != QEvent::Move) return false;
        auto* view = static_cast<QWindow*>(watched);
        QScreen* screen = view->screen();
        // Without a window manager, or before it has framed the window, there is nothing to
        // make room for yet.
        if (!screen || !view->isExposed() ||
            !Gui::frameSettled(view->frameMargins(), view->size(), screen->geometry().size()))
            return false;
        // Measured as it is placed: under a fractional scale the margins and the area in logical
        // pixels are rounded, and a frame that seems to fit may reach past the screen's edge.
        const std::optional<Gui::WindowPlacement> placed =
            Gui::placeInArea(view->geometry(), screen->availableGeometry(), view->frameMargins(),
                             screen->devicePixelRatio(), view->minimumSize(), view->maximumSize());
        if (placed && placed->geometry != view->geometry()) placeOnScreen(view, view->geometry(), screen);
        view->removeEventFilter(this);
        deleteLater();
        return false;
    }
};

}  // namespace

Dialog::Dialog(const QString& defaultFolder, const QString& settingsKeySuffix, QObject* parent)
    : QObject(parent), m_keySuffix(settingsKeySuffix) {
    const QString folder =
        defaultFolder.isEmpty() ? Base::FileSystem::location(QStandardPaths::DocumentsLocation) : defaultFolder;
    QSettings settings;
    m_openFolder = settings.value(kOpenKey + m_keySuffix, folder).toString();
    m_saveFolder = settings.value(kSaveKey + m_keySuffix, folder).toString();
    m_directoryFolder = settings.value(kDirectoryKey + m_keySuffix, folder).toString();
    // The rectangle and its frame go together: one without the other keeps neither.
    if (settings.contains(kRectKey)) {
        shared().mainWindowRect = settings.value(kRectKey).toRect();
        shared().mainWindowFrame = frameFrom(settings.value(kFrameKey));
    }

    // The shell makes its instance before the application object exists: nothing to install
    // on then; the instances made later by the documents do it.
    if (QCoreApplication::instance()) {
        m_nativeEventFilter = new DialogNativeEventFilter;
        QCoreApplication::instance()->installNativeEventFilter(m_nativeEventFilter);
        SessionEnd::install();
    }
}

Dialog::~Dialog() {
    if (m_nativeEventFilter) {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(m_nativeEventFilter);
        delete m_nativeEventFilter;
    }
}

void Dialog::storeFolder(QString& folder, const char* key, const QString& value) {
    // Written even when equal to what this instance holds: another instance may have stored
    // a different folder since.
    if (value.isEmpty()) return;
    folder = value;
    QSettings settings;
    settings.setValue(key + m_keySuffix, value);
    settings.sync();
}

int Dialog::showDialog(const QString& view, QObject* viewModel, int type, QObject* parent, bool hideView) {
    return showDialog(view, QVariant::fromValue(viewModel), type, parent, hideView);
}

int Dialog::showDialog(const QString& view, int type) { return showDialog(view, QVariant(), type, nullptr, false); }

int Dialog::showDialog(const QString& source, const QVariant& viewModel, int type, QObject* parent, bool hideView) {
    const bool modal = type == ApplicationModalDialog || type == WindowModalDialog;
    if (modal) WindowsAside::waitForAnswer();
    if (Gui::ApplicationEnd::refuses(source)) return 0;
    auto* view = new QQuickView;
    // Under a high-DPI scale Qt gives the window manager a resize increment of one pixel with the
    // base size as it is, unset (-1 x -1): a manager that sizes the window from the two (fluxbox)
    // then makes it 65535 pixels wide and high while mapping it, and a frame rendered at that
    // size brings down the GL rasteriser.
    view->setBaseSize(QSize(0, 0));
    denyNetworkAccess(view->engine());
    if (!parent) parent = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : QGuiApplication::modalWindow();
    auto* parentWindow = qobject_cast<QWindow*>(parent);
    QQmlContext* context = view->rootContext();
    context->setContextProperty(QStringLiteral("windowContext"), view);

    switch (type) {
    case ApplicationModalDialog:
        view->setProperty("dialogType", int(ApplicationModalDialog));
        view->setTransientParent(parentWindow);
        view->setModality(Qt::ApplicationModal);
        break;
    case WindowModalDialog:
        view->setProperty("dialogType", int(WindowModalDialog));
        view->setTransientParent(parentWindow);
        view->setModality(Qt::WindowModal);
        break;
    case MainWindow:
        view->setProperty("dialogType", int(MainWindow));
        break;
    default:
        break;
    }

    if (viewModel.isValid()) {
        if (QObject* object = objectOf(viewModel)) addImageProviders(view->engine(), object);
        context->setContextProperty(QStringLiteral("dataContext"), viewModel);
    }

    for (const QString& path : shared().importPaths) view->engine()->addImportPath(path);

    for (auto it = shared().contextObjects.cbegin(); it != shared().contextObjects.cend(); ++it) {
        QQmlComponent component(view->engine(), it.value());
        QObject* object = component.create(context);
        if (!object) {
            for (const QQmlError& error : component.errors())
                Base::Log::error(QStringLiteral("Context object %1: %2").arg(it.key(), error.toString()));
        } else {
            // Goes with the view's root context, while the engine still exists.
            object->setParent(context);
        }
        context->setContextProperty(it.key(), object);
    }

    view->setSource(QUrl(source));
    view->setResizeMode(QQuickView::SizeRootObjectToView);

    QQuickItem* root = view->rootObject();
    if (!root) {
        // A missing QML module package is the usual cause; the errors say which.
        for (const QQmlError& error : view->errors())
            Base::Log::error(QStringLiteral("Dialog %1: %2").arg(source, error.toString()));
        delete view;
        throw std::runtime_error("Failed to get root object of dialog");
    }

    const QVariant title = root->property("dialogTitle");
    if (title.isValid()) view->setTitle(title.toString());
    const QVariant icon = root->property("dialogIcon");
    if (icon.isValid()) view->setIcon(QIcon(icon.toString().replace(QLatin1String("qrc:/"), QLatin1String(":/"))));
    const QVariant filePath = root->property("dialogFilePath");
    if (filePath.isValid()) view->setFilePath(filePath.toString());

    // The document's minimum, none where it sets none: a remembered main window below it does
    // not come back (Gui::restoredRect).
    QSize documentMinimum(0, 0);
    const QVariant minWidth = root->property("dialogMinWidth");
    if (minWidth.isValid()) {
        view->setMinimumWidth(minWidth.toInt());
        documentMinimum.setWidth(minWidth.toInt());
    }
    const QVariant minHeight = root->property("dialogMinHeight");
    if (minHeight.isValid()) {
        view->setMinimumHeight(minHeight.toInt());
        documentMinimum.setHeight(minHeight.toInt());
    }
    const QVariant maxWidth = root->property("dialogMaxWidth");
    if (maxWidth.isValid()) view->setMaximumWidth(maxWidth.toInt());
    const QVariant maxHeight = root->property("dialogMaxHeight");
    if (maxHeight.isValid()) view->setMaximumHeight(maxHeight.toInt());
    // A window manager grows a window to its minimum size when it maps it; X11 without one
    // (or one that ignores the hint) shows it as the root item is, so start at least that large.
    view->resize(view->size().expandedTo(view->minimumSize()).boundedTo(view->maximumSize()));

    Qt::WindowFlags flags = view->flags() | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint |
                            Qt::WindowCloseButtonHint | Qt::WindowFullscreenButtonHint;
    Qt::WindowStates states = view->windowStates();
    if (root->property("dialogWindowFlags").toString().contains(QLatin1String("Qt::Tool"))) flags |= Qt::Tool;
    const QVariant resizable = root->property("dialogResizable");
    if (resizable.isValid() && !resizable.toBool()) {
        // The window manager of X11 knows no fixed-size hint: equal minimum and maximum do it.
        flags &= ~Qt::WindowFullscreenButtonHint;
        flags |= Qt::MSWindowsFixedSizeDialogHint;
        view->setMinimumSize(QSize());
        view->setMaximumSize(QSize(INT_MAX, INT_MAX));
        view->setMinimumSize(view->size());
        view->setMaximumSize(view->size());
    }
    setHint(flags, Qt::WindowMinimizeButtonHint, root->property("dialogMinimizeButton"));
    setHint(flags, Qt::WindowMaximizeButtonHint, root->property("dialogMaximizeButton"));
    setHint(flags, Qt::WindowCloseButtonHint, root->property("dialogCloseButton"));
    setHint(flags, Qt::WindowFullscreenButtonHint, root->property("dialogFullScreenButton"));
    if (root->property("dialogFullScreen").toBool()) states = Qt::WindowFullScreen;
    flags &= ~Qt::WindowContextHelpButtonHint;
    view->setFlags(flags);
    view->setWindowStates(states);

    new DialogCallbacks(view);

    // Every window opens inside the available area of its screen: the main window where it was
    // last (unless that lies off every screen or is below a minimum size its screen had room
    // for), else in the middle of the primary screen; the others over their parent window, else
    // in the middle of their screen.
    QRect wanted(QPoint(), view->size());
    const QScreen* screen = nullptr;
    if (type == MainWindow) {
        const QRect& remembered = shared().mainWindowRect;
        screen = remembered.isEmpty() ? nullptr : screenHolding(remembered);
        std::optional<QRect> restored;
        if (screen) {
            // A frame that cannot have been a settled one counts as none: room is then judged
            // more strictly, never less.
            QMargins frame = shared().mainWindowFrame;
            if (!Gui::frameSettled(frame, remembered.size(), screen->geometry().size())) frame = QMargins();
            restored = Gui::restoredRect(remembered, documentMinimum, screen->availableGeometry(), frame,
                                         screen->devicePixelRatio());
        }
        if (restored) {
            wanted = *restored;
            // Sized to a screen short of room for the document's minimum: that minimum gives way
            // again, or the window manager would grow the window back to it as it maps it.
            QSize least = view->minimumSize();
            if (wanted.width() < documentMinimum.width()) least.setWidth(std::min(least.width(), wanted.width()));
            if (wanted.height() < documentMinimum.height())
                least.setHeight(std::min(least.height(), wanted.height()));
            view->setMinimumSize(least);
        } else {
            screen = QGuiApplication::primaryScreen();
            if (screen) wanted.moveCenter(screen->availableGeometry().center());
        }
    } else {
        screen = parentWindow && parentWindow->screen() ? parentWindow->screen() : view->screen();
        if (parentWindow && parentWindow->isVisible())
            wanted.moveCenter(parentWindow->geometry().center());
        else if (screen)
            wanted.moveCenter(screen->availableGeometry().center());
    }
    placeOnScreen(view, wanted, screen);
    if (screen) new FramePlacement(view);

    QPointer<QQuickView> guard(view);
    if (modal) {
        view->show();
        if (view->isVisible()) {
            QEventLoop loop;
            connect(view, &QWindow::visibleChanged, &loop, &QEventLoop::quit);
            connect(view, &QObject::destroyed, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::DialogExec);
        }
    } else {
        if (hideView)
            view->hide();
        else if (type == MainWindow || !WindowsAside::holdAside(view))
            view->show();
    }

    if (!guard || !guard->rootObject()) return 0;
    return guard->rootObject()->property("dialogResult").toInt();
}

QStringList Dialog::showOpenDialog(bool singleSelect, const QString& filters, const QString& directory,
                                   const QString& caption) {
    QStringList files;
    if (Gui::ApplicationEnd::refuses(QStringLiteral("the open dialog"))) return files;
    {
        FocusKeeper focus;
        const QString folder = existingFolder(directory.isEmpty() ? m_openFolder : directory);
        if (singleSelect) {
            const QString file = QFileDialog::getOpenFileName(nullptr, captionOr(caption), folder, filters);
            if (!file.isEmpty()) files.append(file);
        } else {
            files = QFileDialog::getOpenFileNames(nullptr, captionOr(caption), folder, filters);
        }
    }
    if (!files.isEmpty()) storeFolder(m_openFolder, kOpenKey, QFileInfo(files.first()).canonicalPath());
    return files;
}

QString Dialog::showSaveDialog(const QString& filters, const QString& directory, const QString& caption,
                               const QString& fileName) {
    QString file;
    if (Gui::ApplicationEnd::refuses(QStringLiteral("the save dialog"))) return file;
    {
        FocusKeeper focus;
        const QString folder = existingFolder(directory.isEmpty() ? m_saveFolder : directory);
        const QString start = folder + QDir::separator() + fileName;
        file = QFileDialog::getSaveFileName(nullptr, captionOr(caption), start, filters);
    }
    // The answer is usually a file that does not exist yet: its folder does.
    if (!file.isEmpty()) storeFolder(m_saveFolder, kSaveKey, QDir(QFileInfo(file).absolutePath()).canonicalPath());
    return file;
}

QString Dialog::showDirectoryDialog(const QString& directory, const QString& caption) {
    QString folder;
    if (Gui::ApplicationEnd::refuses(QStringLiteral("the folder dialog"))) return folder;
    {
        FocusKeeper focus;
        folder = QFileDialog::getExistingDirectory(nullptr, captionOr(caption),
                                                   existingFolder(directory.isEmpty() ? m_directoryFolder : directory),
                                                   QFileDialog::ShowDirsOnly);
    }
    if (!folder.isEmpty()) storeFolder(m_directoryFolder, kDirectoryKey, QDir(folder).canonicalPath());
    return folder;
}

int Dialog::showMessageDialog(const QString& text, int icon, const QString& caption, const QVariantList& buttons,
                              int defaultIndex, int escapeIndex, const QString& informativeText,
                              const QString& detailedText, QObject* extra) {
    WindowsAside::waitForAnswer();
    if (Gui::ApplicationEnd::refuses(QStringLiteral("the message \"%1\"").arg(text))) return -1;
    FocusKeeper focus;
    QMessageBox box(QMessageBox::Icon(icon), captionOr(caption), text, QMessageBox::NoButton, nullptr,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setInformativeText(informativeText);
    box.setDetailedText(detailedText);
    if (extra) {
        const QVariant pixmap = extra->property("iconPixmap");
        const QVariant source = extra->property("iconSource");
        if (pixmap.isValid())
            box.setIconPixmap(pixmap.value<QPixmap>());
        else if (source.isValid())
            box.setIconPixmap(QPixmap(source.toString()));
    }
    QList<QAbstractButton*> added;
    for (const QVariant& entry : buttons) {
        const QVariantMap button = entry.toMap();
        added.append(box.addButton(button.value(QStringLiteral("text")).toString(),
                                   QMessageBox::ButtonRole(button.value(QStringLiteral("role")).toInt())));
    }
    if (defaultIndex >= 0 && defaultIndex < added.size())
        box.setDefaultButton(static_cast<QPushButton*>(added.at(defaultIndex)));
    if (escapeIndex >= 0 && escapeIndex < added.size()) box.setEscapeButton(added.at(escapeIndex));
    Gui::centerInActiveWindow(&box, true);
    box.exec();
    return added.indexOf(box.clickedButton());
}

void Dialog::quitApplication() { requestQuit(); }

void Dialog::requestQuit() {
    // A quit allowed is the end: what the loop still delivers before it returns opens nothing.
    const auto end = [] {
        Gui::ApplicationEnd::begin();
        rememberMainWindows();
        QCoreApplication::quit();
    };
    // Already ending: asking again, or raising a main window already closed, would open one.
    if (Gui::ApplicationEnd::begun()) {
        QCoreApplication::quit();
        return;
    }
    QQuickItem* root = nullptr;
    bool found = false;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (dialogTypeOf(window) == MainWindow) {
            root = rootOf(window);
            found = true;
            break;
        }
    }
    if (!found || !root) {
        end();
        return;
    }
    QVariant canClose = true;
    if (root->metaObject()->indexOfMethod("dialogCanClose()") >= 0)
        QMetaObject::invokeMethod(root, "dialogCanClose", Qt::DirectConnection, Q_RETURN_ARG(QVariant, canClose));
    if (canClose.toBool()) end();
    // Raised after the answer: raising delivers what is pending (a late answer's box among it),
    // which must find the end marked when the quit is allowed; a question asked is shown.
    raiseMainWindows();
}

void Dialog::addImportPath(const QString& path) { shared().importPaths.append(path); }

void Dialog::addContextObject(const QString& name, const QString& qmlFile) {
    shared().contextObjects.insert(name, qmlFile);
}

void Dialog::addSourceDirectory(const QString&) {}
void Dialog::addSourceModule(const QString&) {}

void Dialog::raiseMainWindows() {
    for (QWindow* window : QGuiApplication::allWindows())
        if (dialogTypeOf(window) == MainWindow) WindowsAside::bringForward(window);
    // An idle program sends nothing to the X server until its next event: without this the
    // window would come up only when the mouse next touches it.
    QGuiApplication::sync();
}

void Dialog::endView(QQuickView* view) {
    if (!view) return;
    // The engine is the view's child: taken out, it goes only after the window. The window may
    // go sooner (a closed one waits for its deferred delete).
    QPointer<QQmlEngine> engine = view->engine();
    if (engine) engine->setParent(nullptr);
    QPointer<QQuickView> window(view);
    window->setSource(QUrl());
    deliverPending();
    delete window.data();
    deliverPending();
    delete engine.data();
    deliverPending();
}

void Dialog::endViews() {
    QList<QPointer<QQuickView>> views;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* view = qobject_cast<QQuickView*>(window)) views << view;
    for (const QPointer<QQuickView>& view : views) endView(view.data());
}

std::optional<Dialog::DialogType> Dialog::dialogTypeOf(const QObject* window) {
    if (!window) return std::nullopt;
    const QVariant value = window->property("dialogType");
    bool ok = false;
    const int type = value.toInt(&ok);
    if (!value.isValid() || !ok) return std::nullopt;
    return DialogType(type);
}

QRect Dialog::mainWindowRect() { return shared().mainWindowRect; }
QMargins Dialog::mainWindowFrame() { return shared().mainWindowFrame; }
void Dialog::setMainWindowRect(const QRect& rect, const QMargins& frame) {
    shared().mainWindowRect = rect;
    shared().mainWindowFrame = frame;
}

void Dialog::rememberMainWindow(const QQuickView* view) {
    const QQuickItem* root = view->rootObject();
    const QVariant resizable = root ? root->property("dialogResizable") : QVariant();
    if (resizable.isValid() && !resizable.toBool()) {
        setMainWindowRect(QRect());
        return;
    }
    // The frame as the window manager left it; one it shows only while it takes the window is none.
    const QScreen* screen = view->screen();
    QMargins frame = view->frameMargins();
    if (!screen || !Gui::frameSettled(frame, view->size(), screen->geometry().size())) frame = QMargins();
    setMainWindowRect(view->geometry(), frame);
    // Written here and only here, at once: an update's install run, started as the event loop
    // ends, reads it before this process has gone, and a service object that wrote back what it
    // had read would put an older rectangle over it. Only a non-empty rectangle is written, and
    // always with its frame, so that a frame of an earlier rectangle never goes with it.
    if (shared().mainWindowRect.isEmpty()) return;
    QSettings settings;
    settings.setValue(kRectKey, shared().mainWindowRect);
    settings.setValue(kFrameKey, QVariantList{frame.left(), frame.top(), frame.right(), frame.bottom()});
    settings.sync();
}

void Dialog::rememberMainWindows() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* view = qobject_cast<QQuickView*>(window);
        if (view && view->isVisible() && dialogTypeOf(view) == MainWindow) rememberMainWindow(view);
    }
}
bool Dialog::closeConfirmationEnabled() { return shared().closeConfirmation; }
void Dialog::disableCloseConfirmation() { shared().closeConfirmation = false; }

}  // namespace Qml
}  // namespace Mvvm
