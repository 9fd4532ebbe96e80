#pragma once
// The application's one translator: the base translator plus the list of language names that
// the preferences show. Choosing an entry of the list applies that language.
#include "BaseTranslator.h"
#include "ListModelWithIndex.h"

namespace Gui {

class Translator : public BaseTranslator {
    Q_OBJECT
    Q_PROPERTY(QObject* languageList READ languageListObject CONSTANT)
public:
    Translator(const QString& name, const QString& localeCode, QObject* parent = nullptr);
    ~Translator() override;

    // Makes a new translator the global one, deleting the previous.
    static Translator* createInstance(const QString& name, const QString& localeCode);
    // Null before createInstance.
    static Translator* instance();

    // One name per available language, in the same order; its index is the chosen language.
    ListModelWithIndex* languageList() const { return m_languageList; }
    // The native name of a language code; empty for codes without one.
    static QString languageName(const QString& code);

private:
    QObject* languageListObject() const { return m_languageList; }
    void onLanguageIndexChanged();

    ListModelWithIndex* m_languageList = nullptr;
    Base::Logger<GuiChannel, Translator, 0, 1> m_logger;
};

}  // namespace Gui
