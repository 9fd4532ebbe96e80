#pragma once
// The interface language: finds the translation files beside the program, knows which languages
// they offer, installs one Qt translator per translation module for the chosen language, sets
// the default locale, remembers the choice under "locale" and announces the change.
//
// Files lie in the folder "translation" beside the program (else in the program's folder):
// <name>_<ll>.qm or <name>_<ll>_<CC>.qm for the program itself, and for every further module
// an English file <module>_en.qm and files named like the program's.
#include "GuiChannel.h"

#include "base/Logger.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace Gui {

class BaseTranslator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString emptyStr READ emptyStr NOTIFY languageChanged)
    Q_PROPERTY(QString currentLanguage READ currentLanguage WRITE setCurrentLanguage NOTIFY languageChanged)
public:
    // An empty locale code takes the stored "locale" (the system language when there is none).
    BaseTranslator(const QString& name, const QString& localeCode, QObject* parent = nullptr);

    // Applies a language code; the empty code is the system language. Not forced, the current
    // code changes nothing. A code without files falls back to "en" when the program has an
    // English file, otherwise everything stays as it was.
    virtual void setCurrentLanguage(const QString& code, bool force = false);
    QString currentLanguage() const { return m_currentLanguage; }
    QString emptyStr() const { return QString(); }

    // The empty code (system language) first, then one code per file of the program's module.
    QStringList availableLanguages() const { return m_availableLanguages; }
    QStringList modules() const { return m_modules; }
    QDir translationDir() const { return m_translationDir; }

signals:
    void languageChanged();

private:
    // Loads a module's file for a name, also when the file's name differs in letter case
    // (codes are lower case, file names carry the country in upper case).
    bool load(QTranslator* translator, const QString& baseName) const;

    QDir m_translationDir;
    QString m_name;
    QStringList m_modules;
    QString m_currentLanguage;
    QList<QTranslator*> m_translators;
    QStringList m_availableLanguages;
    Base::Logger<GuiChannel, BaseTranslator, 0, 1> m_logger;
};

}  // namespace Gui
