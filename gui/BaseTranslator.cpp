/*
 * Construction scans the translation folder once for languages and modules, then hands the start
 * language to setCurrentLanguage. That swaps the whole set of translators, with load finding each
 * module's file. Languages or modules added to the folder later go unnoticed by this object.
 */
#include "BaseTranslator.h"

#include "GeoCountry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

namespace Gui {

namespace {

const char* const LocaleKey = "locale";

}  // namespace

BaseTranslator::BaseTranslator(const QString& name, const QString& localeCode, QObject* parent)
    : QObject(parent), m_name(name) {
    m_translationDir = QDir(QCoreApplication::applicationDirPath());
    if (!m_translationDir.cd(QStringLiteral("translation"))) m_translationDir = QDir(QCoreApplication::applicationDirPath());

    const QDir::Filters files = QDir::Files | QDir::Readable;
    m_availableLanguages.append(QString());
    const QStringList programFiles = m_translationDir.entryList(
        {name + QStringLiteral("_??.qm"), name + QStringLiteral("_??_??.qm")}, files, QDir::Unsorted);
    for (const QString& file : programFiles) {
        const QString baseName = QFileInfo(file).baseName();
        const int parts = baseName.split(QLatin1Char('_')).count();
        // app_de.qm has two parts and gives "de"; app_pt_BR.qm has three and gives "pt_br".
        m_availableLanguages.append(baseName.right(parts == 3 ? 5 : 2).toLower());
    }

    for (const QString& file : m_translationDir.entryList({QStringLiteral("*_en.qm")}, files, QDir::Unsorted))
        m_modules.append(QFileInfo(file).baseName().remove(QStringLiteral("_en")));

    const QString initial = !localeCode.isEmpty() ? localeCode : QSettings().value(LocaleKey).toString();
    // Forced because an empty start code equals the initial m_currentLanguage and would otherwise
    // return before any translator is installed.
    setCurrentLanguage(initial, true);
}

void BaseTranslator::setCurrentLanguage(const QString& code, bool force) {
    if (code == m_currentLanguage && !force) return;
    if (!m_availableLanguages.contains(code)) {
        const QString english = QStringLiteral("en");
        if (m_availableLanguages.contains(english)) setCurrentLanguage(english, force);
        return;
    }

    for (QTranslator* translator : qAsConst(m_translators)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    m_translators.clear();

    // An empty code is stored as such, so the next start can follow the system language again.
    QSettings().setValue(LocaleKey, code);

    const QString localeName = code.isEmpty() ? QLocale::system().name() : code;
    for (const QString& module : qAsConst(m_modules)) {
        auto* translator = new QTranslator(this);
        const QString prefix = module + QLatin1Char('_');
        // For a system locale de_AT the order is module_de_AT, module_de, module_en.
        if (!load(translator, prefix + localeName)) {
            if (!load(translator, prefix + localeName.left(2))) load(translator, prefix + QStringLiteral("en"));
        }
        QCoreApplication::installTranslator(translator);
        m_translators.append(translator);
    }

    // Only the language comes from the code; the country is what countryFromGeoId returns, so
    // "pt_br" need not give Brazil.
    QLocale::setDefault(QLocale(QLocale(localeName).language(), countryFromGeoId(false)));
    m_logger.log(corvane::severity_level::info, "Using locale " + localeName.toStdString());

    // Set before the signal, so slots that read currentLanguage get the new code.
    m_currentLanguage = code;
    emit languageChanged();
}

bool BaseTranslator::load(QTranslator* translator, const QString& baseName) const {
    const QString wanted = (baseName + QStringLiteral(".qm")).toLower();
    for (const QString& file : m_translationDir.entryList({QStringLiteral("*.qm")}, QDir::Files | QDir::Readable)) {
        if (file.toLower() == wanted) return translator->load(file, m_translationDir.path());
    }
    // No listed name matched: QTranslator's own search also tries shorter names, cut at
    // underscores and dots.
    return translator->load(baseName, m_translationDir.path());
}

}  // namespace Gui
