/*
 * Keeps the chosen folder, format, quality and beta flag in step with QSettings. Format and
 * quality live only in the two list models, whose index changes arrive at the private slots, which
 * emit and store. The folder is held here, and the beta flag is passed through to the update
 * manager.
 */
#include "SettingsViewModel.h"

#include "base/FileSystem.h"
#include "gui/Dialog.h"
#include "gui/ListModelWithIndex.h"
#include "softwareupdate/Manager.h"

#include <QSettings>
#include <QStandardPaths>
#include <QVariantList>

namespace ViewModel {

namespace {
// Choices already stored are found by these exact strings, so renaming a key loses them.
// kOutputPathKey is only read, as a fallback for the folder.
const char* const kPathKey = "Settings/path";
const char* const kOutputPathKey = "Download/outputPath";
const char* const kFormatKey = "Settings/format";
const char* const kQualityKey = "Settings/quality";
const char* const kBetaAccessKey = "Settings/betaAccessEnabled";

// A stored index; 0 when absent or not a number.
int storedIndex(const QSettings& settings, const char* key) {
    // The slots store indexes as text: "2" gives 2, while "abc" fails to convert and gives 0.
    bool ok = false;
    const int index = settings.value(key, 0).toInt(&ok);
    return ok ? index : 0;
}
}  // namespace

Settings::Settings(QSharedPointer<SoftwareUpdate::Manager> updateManager, QObject* parent)
    : QObject(parent), m_updateManager(std::move(updateManager)) {
    // "Original" keeps the disambiguation under which the translations know it.
    m_formatList = new Gui::ListModelWithIndex(
        QVariantList{tr("MP3", "Format option"), tr("M4A", "Format option"), tr("OGG", "Format option")});
    m_formatList->setParent(this);
    connect(m_formatList, &Gui::ListModelWithIndex::indexChanged, this, &Settings::onFormatChanged);
    m_qualityList = new Gui::ListModelWithIndex(QVariantList{
        tr("Original", "Sorting photo option"), tr("High \u00b7 320 kbps", "Quality option"),
        tr("Medium \u00b7 256 kbps", "Quality option"), tr("Low \u00b7 128 kbps", "Quality option")});
    m_qualityList->setParent(this);
    connect(m_qualityList, &Gui::ListModelWithIndex::indexChanged, this, &Settings::onQualityChanged);
    // Comes last because load() needs both lists to exist.
    load();
}

Settings::~Settings() = default;

void Settings::load() {
    QSettings settings;
    // The fallback counts only while kPathKey is absent. A stored but empty path wins over it and
    // then becomes the default folder.
    m_path = settings.value(kPathKey, settings.value(kOutputPathKey).toString()).toString();
    if (m_path.isEmpty()) m_path = defaultPath();
    emit pathChanged();
    // Written back even when unchanged, so the next start finds kPathKey and no longer depends on
    // the fallback.
    settings.setValue(kPathKey, m_path);

    // Out-of-range values are ignored by the lists: nothing is chosen and nothing rewritten.
    m_formatList->setIndex(storedIndex(settings, kFormatKey));
    m_qualityList->setIndex(storedIndex(settings, kQualityKey));

    if (m_updateManager) m_updateManager->setBetaAccessEnabled(settings.value(kBetaAccessKey, false).toBool());
}

QString Settings::defaultPath() {
    return Base::FileSystem::location(QStandardPaths::MusicLocation, true);
}

void Settings::setPath(const QString& path) {
    m_path = path.isEmpty() ? defaultPath() : path;
    // m_path is already set, so a directly connected handler reads the new folder.
    emit pathChanged();
    QSettings().setValue(kPathKey, m_path);
}

bool Settings::betaAccessEnabled() const { return m_updateManager && m_updateManager->betaAccessEnabled(); }

void Settings::setBetaAccessEnabled(bool value) {
    // Without a manager the call does nothing, and betaAccessEnabled() stays false.
    if (!m_updateManager || value == m_updateManager->betaAccessEnabled()) return;
    m_updateManager->setBetaAccessEnabled(value);
    emit betaAccessEnabledChanged();
    // Stores what the manager now reports, not the argument.
    QSettings().setValue(kBetaAccessKey, m_updateManager->betaAccessEnabled());
}

Settings::Format Settings::format() const {
    const int index = m_formatList->index();
    // The range check keeps the cast valid: an index of 3 lies outside 0 to 2 and gives MP3Format.
    return index >= MP3Format && index <= OGGFormat ? static_cast<Format>(index) : MP3Format;
}

Settings::Quality Settings::quality() const {
    const int index = m_qualityList->index();
    return index >= OriginalQuality && index <= LowQuality ? static_cast<Quality>(index) : OriginalQuality;
}

// Through the main window's question, as every quit the user asks for.
void Settings::quitApplication() { Mvvm::Qml::Dialog::requestQuit(); }

void Settings::onFormatChanged() {
    // format() reads the list, so handlers see the new choice although the settings still hold the
    // old one.
    emit formatChanged();
    QSettings().setValue(kFormatKey, QString::number(m_formatList->index()));
}

void Settings::onQualityChanged() {
    emit qualityChanged();
    QSettings().setValue(kQualityKey, QString::number(m_qualityList->index()));
}

}  // namespace ViewModel
