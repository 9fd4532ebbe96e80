// A program whose translation files lie beside it, with no "translation" folder: it builds the
// application's translator with the code given as its argument and prints what it found, one
// fact per line: "available <codes>", "modules <names>", "current <code>", "stored <value>",
// "text <a translated text>". Settings follow XDG_CONFIG_HOME.
#include "Translator.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <cstdio>

namespace {

void say(const QString& key, const QString& value) {
    std::fputs((key + QLatin1Char(' ') + value + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TralumeTests"));
    QCoreApplication::setApplicationName(QStringLiteral("TranslatorHelper"));
    const QString code = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Gui::Translator* translator = Gui::Translator::createInstance(QStringLiteral("Tralume"), code);
    QStringList available = translator->availableLanguages();
    available.sort();
    QStringList modules = translator->modules();
    modules.sort();
    say(QStringLiteral("available"), available.join(QLatin1Char(',')));
    say(QStringLiteral("modules"), modules.join(QLatin1Char(',')));
    say(QStringLiteral("current"), translator->currentLanguage());
    say(QStringLiteral("stored"), QSettings().value(QStringLiteral("locale"), QStringLiteral("<none>")).toString());
    say(QStringLiteral("text"), QCoreApplication::translate("tests", "Greeting"));
    delete translator;
    return 0;
}
