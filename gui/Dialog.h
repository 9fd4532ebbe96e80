#pragma once
// The one way the program opens its QML windows: every window (main window, About box) is a
// document in a QQuickView of its own that gets its view model as "dataContext", the view as
// "windowContext" and every registered context object (the theme as "themeContext"). The
// same object offers the file, folder and message dialogs and the quit request that first
// asks the main window.
//
// Each instance remembers its own three dialog folders and writes a folder to the settings
// the moment a dialog through it changes that folder, never otherwise: instances live side by
// side (the shell's and each QML document's), so none may write back values it only read.
// The main-window rectangle, import paths, context objects and close-confirmation flag are
// shared by the whole process; the rectangle is written when a main window is remembered.
#include <QMargins>
#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

class QQuickView;
class QWindow;

namespace Mvvm {
namespace Qml {

class DialogNativeEventFilter;

class Dialog : public QObject {
    Q_OBJECT
public:
    enum IconType {
        NoIcon = QMessageBox::NoIcon,
        InformationIcon = QMessageBox::Information,
        WarningIcon = QMessageBox::Warning,
        CriticalIcon = QMessageBox::Critical,
        QuestionIcon = QMessageBox::Question
    };
    Q_ENUM(IconType)

    enum DialogType { ApplicationModalDialog = 0, WindowModalDialog = 1, FloatingDialog = 2, MainWindow = 3 };
    Q_ENUM(DialogType)

    enum ButtonType {
        AcceptButton = QMessageBox::AcceptRole,
        RejectButton = QMessageBox::RejectRole,
        DestructiveButton = QMessageBox::DestructiveRole,
        CriticalButton = QMessageBox::ActionRole
    };
    Q_ENUM(ButtonType)

    // `defaultFolder` is offered by the dialogs until one is remembered (the Documents folder
    // when empty); `settingsKeySuffix` is appended to the three folder keys.
    explicit Dialog(const QString& defaultFolder = QString(), const QString& settingsKeySuffix = QString(),
                    QObject* parent = nullptr);
    ~Dialog() override;

    // Builds and shows a window. Modal types return once the window is hidden; the others at
    // once. The result is the root item's "dialogResult" (0 without one). A document without a
    // root object throws std::runtime_error after its QML errors are logged. Once the
    // application has begun to end, this and the dialogs below open nothing (Gui::ApplicationEnd)
    // and answer as if cancelled.
    //
    // Keep this order. QML weighs a value such as the About description the same against a
    // QObject* and a QVariant parameter and then takes the overload declared last; declared
    // the other way round it would call the QObject* one with a null view model. A QObject
    // still matches the QObject* overload better.
    Q_INVOKABLE int showDialog(const QString& view, QObject* viewModel, int type = ApplicationModalDialog,
                               QObject* parent = nullptr, bool hideView = false);
    Q_INVOKABLE int showDialog(const QString& view, const QVariant& viewModel, int type = ApplicationModalDialog,
                               QObject* parent = nullptr, bool hideView = false);
    Q_INVOKABLE int showDialog(const QString& view, int type = ApplicationModalDialog);

    Q_INVOKABLE QStringList showOpenDialog(bool singleSelect = true, const QString& filters = QString(),
                                           const QString& directory = QString(), const QString& caption = QString());
    Q_INVOKABLE QString showSaveDialog(const QString& filters = QString(), const QString& directory = QString(),
                                       const QString& caption = QString(), const QString& fileName = QString());
    Q_INVOKABLE QString showDirectoryDialog(const QString& directory = QString(), const QString& caption = QString());
    // Index of the clicked entry of `buttons` (maps of "text" and "role"), -1 for none.
    Q_INVOKABLE int showMessageDialog(const QString& text, int icon = NoIcon, const QString& caption = QString(),
                                      const QVariantList& buttons = QVariantList(), int defaultIndex = -1,
                                      int escapeIndex = -1, const QString& informativeText = QString(),
                                      const QString& detailedText = QString(), QObject* extra = nullptr);
    // Quits unless the main window's "dialogCanClose()" answers false; a quit allowed marks the
    // end of the application first (Gui::ApplicationEnd) and remembers the main window.
    Q_INVOKABLE void quitApplication();
    // The same for callers without an instance (the updater's request to quit): an instance
    // would read and write the remembered folders for nothing.
    static void requestQuit();

    QString openDialogFolder() const { return m_openFolder; }
    QString saveDialogFolder() const { return m_saveFolder; }
    QString directoryDialogFolder() const { return m_directoryFolder; }

    static void addImportPath(const QString& path);
    // Later registrations of a name replace earlier ones.
    static void addContextObject(const QString& name, const QString& qmlFile);
    static void addSourceDirectory(const QString& path);
    static void addSourceModule(const QString& module);
    // Shows every main window (a minimised one as it was before), raises it and asks for it to be
    // made active.
    static void raiseMainWindows();
    // Ends a window of the service: its document first, then the window, then its engine, each
    // followed by what the event loop still owes, so that every picture of the document is
    // released while the engine that loads it still exists.
    static void endView(QQuickView* view);
    // Ends every window of documents, as endView does (the program's end).
    static void endViews();

    // The "dialogType" marker of a window; none when absent or not a number.
    static std::optional<DialogType> dialogTypeOf(const QObject* window);

    // Process-wide state shared with the window callbacks.
    static QRect mainWindowRect();
    // The frame the window manager had drawn around it when it was remembered; none when unknown.
    static QMargins mainWindowFrame();
    static void setMainWindowRect(const QRect& rect, const QMargins& frame = QMargins());
    // Takes a main window's rectangle and frame as the ones to remember, and writes them; a
    // fixed-size main window leaves none. Its close does this.
    static void rememberMainWindow(const QQuickView* view);
    // The same for every main window still shown, as a quit that ends the event loop without
    // closing the window (a confirmed question, Quit Now, the updater's install, a signal) does.
    static void rememberMainWindows();
    static bool closeConfirmationEnabled();
    // Clears the close confirmation for the rest of the run (the session is ending).
    static void disableCloseConfirmation();

private:
    void storeFolder(QString& folder, const char* key, const QString& value);

    QString m_keySuffix;
    QString m_openFolder;
    QString m_saveFolder;
    QString m_directoryFolder;
    DialogNativeEventFilter* m_nativeEventFilter = nullptr;
};

}  // namespace Qml
}  // namespace Mvvm
