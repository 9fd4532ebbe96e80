#pragma once
// The QML side of the start-up chain: the main window's document, the window and dialog
// service, the engine's look and the framework's bundles; `run` opens the main window and
// runs the event loop.
#include "AppInitializer.h"

#include "gui/Dialog.h"

namespace AppUtils::Qml {

class AppInitializer : public AppUtils::AppInitializer {
public:
    AppInitializer(const QString& viewUrl, const ApplicationInfo& info,
                   corvane::http::HttpApplicationContext* httpContext,
                   QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher, const QString& dialogDirectory);
    ~AppInitializer() override;

    // The flavour the "opengl" value asks for: no value sets nothing; "desktop" and "es" their
    // attribute, "software" the software renderer; anything else (case differs too) nothing.
    static void applyOpenGlOption(const QString& value);

protected:
    QList<QCommandLineOption> commandLineOptions() override;
    void initializeAttributes() override;
    void initializeQml() override;
    int run(QSharedPointer<SoftwareUpdate::Manager>& manager,
            std::unique_ptr<Feedback::MessageCenter>& messageCenter) override;

    virtual void initializeFamilyQml() = 0;
    // Runs once the main window has drawn its first frame (at once when the start keeps it
    // hidden): work that may wait for the start but not for the first file.
    virtual void mainWindowShown() {}
    virtual QList<QCommandLineOption> applicationOptions() { return {}; }
    virtual std::unique_ptr<QObject> createMainViewModel(QSharedPointer<SoftwareUpdate::Manager>& manager,
                                                         std::unique_ptr<Feedback::MessageCenter>& messageCenter) = 0;

    QString viewUrl;
    Mvvm::Qml::Dialog dialog;
};

}  // namespace AppUtils::Qml
