// The engine's look before the application object exists, the framework's bundles and import
// paths, and the main window's life.
#include "QmlAppInitializer.h"

#include "MainViewModel.h"
#include "base/Application.h"
#include "gui/ApplicationEnd.h"
#include "gui/EndGuard.h"
#include "gui/SessionEnd.h"
#include "feedback/MessageCenter.h"
#include "softwareupdate/Manager.h"

#include <QFont>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QStringList>
#include <QWindow>

#include <functional>
#include <memory>

// The bundles are linked into the program; a program without them (a unit test) skips them.
extern int qInitResources_base() __attribute__((weak));
extern int qInitResources_gui() __attribute__((weak));

namespace AppUtils::Qml {

namespace {

// Runs `step` on the GUI thread once the shown main window has drawn its first frame, or at once
// without a shown window.
void afterFirstFrame(std::function<void()> step) {
    QQuickWindow* shown = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->isVisible()) shown = quick;
    }
    if (!shown) {
        step();
        return;
    }
    // Emitted on the render thread; queued to the window's.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        shown, &QQuickWindow::frameSwapped, shown,
        [connection, step] {
            if (!*connection) return;
            QObject::disconnect(*connection);
            *connection = QMetaObject::Connection();
            step();
        },
        Qt::QueuedConnection);
}

// Ends the event loop when the main window closes (File > Quit, its close button), whatever other
// windows are open: Qt would end it only with the last one, and a dialog of its own (the update
// offer) would keep the program running without its window. Connected while `context` lives.
void endWithMainWindow(QObject* context) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (Mvvm::Qml::Dialog::dialogTypeOf(window) != Mvvm::Qml::Dialog::MainWindow) continue;
        QObject::connect(window, &QWindow::visibleChanged, context, [](bool visible) {
            if (visible) return;
            Gui::ApplicationEnd::begin();
            QCoreApplication::quit();
        });
    }
}

}  // namespace

AppInitializer::AppInitializer(const QString& viewUrl, const ApplicationInfo& info,
                               corvane::http::HttpApplicationContext* httpContext,
                               QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher,
                               const QString& dialogDirectory)
    : AppUtils::AppInitializer(info, httpContext, std::move(dispatcher)),
      viewUrl(viewUrl),
      dialog(dialogDirectory, QString(), nullptr) {}

AppInitializer::~AppInitializer() = default;

QList<QCommandLineOption> AppInitializer::commandLineOptions() {
    return applicationOptions() << QCommandLineOption({QStringLiteral("o"), QStringLiteral("opengl")},
                                                      QStringLiteral("OpenGL render mode: 'desktop', 'es' or 'software'."),
                                                      QStringLiteral("opengl"), QString());
}

void AppInitializer::applyOpenGlOption(const QString& value) {
    // No value sets nothing: OpenGL ES by default only made sense on the original platform.
    if (value == QLatin1String("desktop")) {
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);
    } else if (value == QLatin1String("es")) {
        QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
    } else if (value == QLatin1String("software")) {
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL, true);
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }
}

void AppInitializer::initializeAttributes() {
#ifdef Q_OS_WIN
    QFont font(QStringLiteral("Segoe UI"));
    QGuiApplication::setFont(font);
#endif
    // Elsewhere the desktop's own interface font is taken once the application object exists.
    applyOpenGlOption(parser.value(QStringLiteral("opengl")));
    // The scene graph's general messages (a page of GL extensions at every start) only when
    // the "log" option names their category.
    QStringList rules{QStringLiteral("qt.scenegraph.general=false"), QStringLiteral("qt.gui.icc=false")};
    for (const QString& entry : parser.value(QStringLiteral("log")).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString channel = entry.section(QLatin1Char('='), 0, 0);
        if (channel.startsWith(QLatin1String("qt."))) rules << channel + QStringLiteral("=true");
    }
    QLoggingCategory::setFilterRules(rules.join(QLatin1Char('\n')));
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void AppInitializer::initializeQml() {
    if (qInitResources_base) qInitResources_base();
    if (qInitResources_gui) qInitResources_gui();
    Mvvm::Qml::Dialog::addImportPath(QStringLiteral("qrc:/base/qml"));
    Mvvm::Qml::Dialog::addImportPath(QStringLiteral("qrc:/gui/qml"));
    initializeFamilyQml();
}

int AppInitializer::run(QSharedPointer<SoftwareUpdate::Manager>& manager,
                        std::unique_ptr<Feedback::MessageCenter>& messageCenter) {
    std::unique_ptr<QObject> viewModel = createMainViewModel(manager, messageCenter);
    dialog.showDialog(viewUrl, viewModel.get(), Mvvm::Qml::Dialog::MainWindow, nullptr, startHidden);
    endWithMainWindow(viewModel.get());
    afterFirstFrame([this] { mainWindowShown(); });
    // A later start's text only raises the window (it comes from any process of the user).
    if (auto* main = qobject_cast<MainViewModel*>(viewModel.get())) {
        QObject::connect(Base::Application::instance(), &Base::Application::messageAvailable, main,
                         &MainViewModel::receiveAlert);
    }
    scheduleAgreementCheck();
    const int result = QApplication::exec();
    // An end that a signal has to force from here on ends as this one would.
    Gui::EndGuard::setEndStatus(result);
    // The views' end delivers what is still posted, a service's late answer too: it opens
    // nothing now, whatever came before the quit.
    Gui::ApplicationEnd::begin();
    // The windows go before the view model their documents bind to.
    Mvvm::Qml::Dialog::endViews();
    viewModel.reset();
    return result;
}

}  // namespace AppUtils::Qml
