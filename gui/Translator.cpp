/*
 * Builds the list of language names and applies the language whose entry is chosen. The
 * constructor fills the list from availableLanguages(), connects it and sets its index from the
 * current language; from then on a new index goes through onLanguageIndexChanged to
 * setCurrentLanguage. List and codes are linked by position alone, so entry n of the list has to
 * stand for code n. A file-wide pointer holds the translator createInstance made last.
 */
#include "Translator.h"

#include <QHash>

namespace Gui {

namespace {

Translator* globalInstance = nullptr;

}  // namespace

Translator::Translator(const QString& name, const QString& localeCode, QObject* parent)
    : BaseTranslator(name, localeCode, parent) {
    const QStringList codes = availableLanguages();
    QVariantList names;
    // Stands for the empty code, which the loop skips. Positions match only if
    // availableLanguages() has that code once and first: "", "en", "de" gives System, English,
    // Deutsch, and index 2 means "de" on both sides.
    names.append(tr("System", "language"));
    for (const QString& code : codes)
        if (!code.isEmpty()) names.append(languageName(code));

    m_languageList = new ListModelWithIndex(names);
    // Connected before the index is set, so a change signalled by setIndex already reaches
    // onLanguageIndexChanged. A current language missing from the codes gives -1, which that
    // method ignores.
    connect(m_languageList, &ListModelWithIndex::indexChanged, this, &Translator::onLanguageIndexChanged);
    m_languageList->setIndex(codes.indexOf(currentLanguage()));
}

Translator::~Translator() {
    delete m_languageList;
    // Another translator's end must not clear the pointer to the global one.
    if (globalInstance == this) globalInstance = nullptr;
}

Translator* Translator::createInstance(const QString& name, const QString& localeCode) {
    // The old destructor sets the pointer to null, so instance() returns null while the new
    // translator is under construction. Pointers taken from instance() earlier dangle from here
    // on.
    delete globalInstance;
    globalInstance = new Translator(name, localeCode);
    return globalInstance;
}

Translator* Translator::instance() { return globalInstance; }

void Translator::onLanguageIndexChanged() {
    const int index = m_languageList->index();
    const QStringList codes = availableLanguages();
    // The codes are fetched anew, so the index is checked against the current count before use.
    if (index >= 0 && index < codes.count()) setCurrentLanguage(codes.at(index), false);
}

// The table is built on the first call and shared afterwards. Keys match exactly, case included:
// "zh_tw" is found, "zh_TW" is not. The constructor still appends the empty name of an unknown
// code, which keeps the later positions right.
QString Translator::languageName(const QString& code) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("nl"), QStringLiteral("Nederlands")},
        {QStringLiteral("sv"), QStringLiteral("Svenska")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("da"), QStringLiteral("Dansk")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("no"), QStringLiteral("Norsk")},
        {QStringLiteral("he"), QStringLiteral("עברית")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("fi"), QStringLiteral("Suomi")},
        {QStringLiteral("el"), QStringLiteral("ελληνικά")},
        {QStringLiteral("mt"), QStringLiteral("Malti")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("hr"), QStringLiteral("Hrvatski jezik")},
        {QStringLiteral("zh"), QStringLiteral("中文（简体）")},
        {QStringLiteral("zh_tw"), QStringLiteral("汉语")},
        {QStringLiteral("ur"), QStringLiteral("اردو")},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("th"), QStringLiteral("ไทย")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("lt"), QStringLiteral("Lietuvių kalba")},
        {QStringLiteral("pl"), QStringLiteral("Język polski")},
        {QStringLiteral("hu"), QStringLiteral("Magyar")},
        {QStringLiteral("et"), QStringLiteral("Eesti keel")},
        {QStringLiteral("lv"), QStringLiteral("Latviešu valoda")},
        {QStringLiteral("fo"), QStringLiteral("Føroyskt")},
        {QStringLiteral("sq"), QStringLiteral("Gjuha shqipe")},
        {QStringLiteral("ro"), QStringLiteral("Limba română")},
        {QStringLiteral("cs"), QStringLiteral("Čeština")},
        {QStringLiteral("sk"), QStringLiteral("Slovenčina")},
        {QStringLiteral("sl"), QStringLiteral("Slovenščina")},
        {QStringLiteral("yi"), QStringLiteral("ייִדיש")},
        {QStringLiteral("sr"), QStringLiteral("Српски језик")},
        {QStringLiteral("mk"), QStringLiteral("Македонски јазик")},
        {QStringLiteral("bg"), QStringLiteral("Български език")},
        {QStringLiteral("uk"), QStringLiteral("Українська мова")},
        {QStringLiteral("be"), QStringLiteral("Беларуская мова")},
    };
    return names.value(code);
}

}  // namespace Gui
