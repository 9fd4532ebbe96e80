// The program's translation files: the sources hold every text of the code (lupdate run again on
// a copy changes nothing), every language is finished, translations keep the placeholders,
// accelerators and tags of their source texts, plural texts have each language's number of
// forms, and the compiled files give the right form for a count.
#include "installed_translation.h"
#include "qstring_print.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Points into the source tree, so the tests read the committed files. They must not write here;
// the lupdate test works on a copy.
const QString sourceFolder = QStringLiteral(TRALUME_SOURCE_DIR "/translations");

// One message element of a .ts file, filled piece by piece by readFile.
struct Message {
    QString context;
    QString source;
    QString comment;
    // Decides where forms comes from: the numerusform children when true, the text of the
    // translation element itself when false.
    bool numerus = false;
    QString type;  // "unfinished", "obsolete", "vanished" or empty
    // A plain message has one entry even when its translation is empty, so a missing text shows up
    // as an empty form and not as a wrong count.
    QStringList forms;
    // Names a message in failure texts and in the comparison of two files, for example "ToolBar |
    // %n item(s)". The comment is part of it because the same source text may occur twice in a
    // context with different comments.
    QString key() const { return context + " | " + source + (comment.isEmpty() ? QString() : " (" + comment + ")"); }
};

struct TranslationFile {
    QString language;
    QVector<Message> messages;
    // Empty when the file was read to its end. After an XML error, messages still holds what came
    // before it.
    QString error;
};

// Reads the file as a stream, so it relies on the order of a .ts file: a context's name comes
// before its messages, and each message is gathered from its children until its end tag.
TranslationFile readFile(const QString& path) {
    TranslationFile file;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        file.error = "cannot open " + path;
        return file;
    }
    QXmlStreamReader xml(&in);
    QString context;
    Message message;
    // atEnd() also turns true on an XML error, so malformed input ends the loop and is reported
    // below it.
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        const auto name = xml.name();
        // Appended only at the end tag, when all forms are in. The end tags of source, comment and
        // the other text elements do not arrive here, since readElementText consumes them.
        if (token == QXmlStreamReader::EndElement && name == QLatin1String("message")) {
            file.messages.append(message);
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        if (name == QLatin1String("TS")) {
            file.language = xml.attributes().value(QLatin1String("language")).toString();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Replaces every field, so a message without a comment does not inherit the one of the
            // message before.
            message = Message{context, {}, {}, xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes"), {}, {}};
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            // For a plural message the text must not be read here: readElementText raises an error
            // on child elements, and the numerusform elements have to arrive as start tags of
            // their own.
            if (!message.numerus) message.forms = QStringList(xml.readElementText());
        } else if (name == QLatin1String("numerusform")) {
            message.forms.append(xml.readElementText());
        }
    }
    if (xml.hasError()) file.error = path + ": " + xml.errorString();
    return file;
}

// A wrong folder gives an empty list, and a loop over that checks nothing; the first test asserts
// the number of files.
QStringList sourceFiles() {
    return QDir(sourceFolder).entryList({QStringLiteral("Tralume_*.ts")}, QDir::Files, QDir::Name);
}

// Plural forms per language, as Qt's rules count them.
int pluralForms(const QString& language) { return language == QLatin1String("ru") ? 3 : 2; }

// Returns whole matches as a set, so a repeated one counts once: "%1 of %1" gives just "%1".
QSet<QString> matches(const QString& text, const QRegularExpression& pattern) {
    QSet<QString> found;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) found.insert(it.next().captured(0));
    return found;
}

// Sorted because a QSet has no fixed order; equal sets then give equal strings, which the tests
// compare and print.
std::string joined(const QSet<QString>& set) {
    QStringList list = set.values();
    list.sort();
    return list.join(QLatin1Char(' ')).toStdString();
}

// Copies the .ts files, lets update.sh refresh the copies from the code and compares them with the
// committed ones.
TEST(TranslationFiles, SourcesHoldEveryTextOfTheCode) {
    const QStringList files = sourceFiles();
    // At least the seven languages listed in the last test; further ones need no change here.
    ASSERT_GE(files.size(), 7) << "translation sources in " << sourceFolder.toStdString();
    tralume::test::temp_folder copy;
    const QString folder = QString::fromStdString(copy.path());
    for (const QString& name : files) ASSERT_TRUE(QFile::copy(sourceFolder + "/" + name, folder + "/" + name));

    QProcess update;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Added to the system environment and not put in its place, so the script still has PATH and
    // the rest.
    env.insert(QStringLiteral("LUPDATE"), QStringLiteral(LUPDATE_EXECUTABLE));
    update.setProcessEnvironment(env);
    update.start(QStringLiteral("bash"), {sourceFolder + "/update.sh", folder});
    // Also false when bash could not be started at all.
    ASSERT_TRUE(update.waitForFinished(120000)) << "update.sh did not finish within two minutes";
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().constData();

    for (const QString& name : files) {
        QFile committed(sourceFolder + "/" + name), refreshed(folder + "/" + name);
        ASSERT_TRUE(committed.open(QIODevice::ReadOnly) && refreshed.open(QIODevice::ReadOnly));
        // Compares bytes, so a difference outside the texts fails too. Both lists below are then
        // empty, because they compare only the keys.
        if (committed.readAll() == refreshed.readAll()) continue;
        QSet<QString> before, after;
        for (const Message& m : readFile(sourceFolder + "/" + name).messages) before.insert(m.key());
        for (const Message& m : readFile(folder + "/" + name).messages) after.insert(m.key());
        // Does not end the test, so each outdated language gets its own report. With A and B in
        // the refreshed file and B and C in the committed one, A is listed as new and C as gone.
        ADD_FAILURE() << name.toStdString() << " is not up to date with the code; run `ninja update_translations` (or "
                      << "translations/update.sh) and translate the new texts.\n  new in the code: "
                      << joined(after - before) << "\n  gone from the code: " << joined(before - after);
    }
}

TEST(TranslationFiles, EveryLanguageIsFinishedWithItsPluralFormsAndTheSourcesPlaceholders) {
    // Matches %1, %L1, %n and %Ln. The L belongs to the match, so %L1 in the source and %1 in a
    // translation count as different.
    const QRegularExpression placeholder(QStringLiteral("%L?(\\d+|n)"));
    // A single "&" marks an accelerator; "&&" is a literal ampersand.
    const QRegularExpression accelerator(QStringLiteral("(?<!&)&(?!&)(\\w)"));
    // Stops after the tag's name, so attributes are not compared: an anchor yields "<a" whatever
    // its address, and its end yields "</a".
    const QRegularExpression tag(QStringLiteral("</?[a-zA-Z][a-zA-Z0-9]*"));
    for (const QString& name : sourceFiles()) {
        SCOPED_TRACE(name.toStdString());
        const TranslationFile file = readFile(sourceFolder + "/" + name);
        ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
        const bool english = file.language == QLatin1String("en");
        ASSERT_FALSE(file.messages.isEmpty());
        for (const Message& m : file.messages) {
            const std::string key = (name + ": " + m.key()).toStdString();
            EXPECT_TRUE(m.type.isEmpty()) << key << " is " << m.type.toStdString();
            // The English file holds the plural texts only; the source text is English already.
            if (english) EXPECT_TRUE(m.numerus) << key << " needs no English translation";
            // A plural message needs three forms in Russian and two in the other languages; any
            // other message needs exactly one.
            EXPECT_EQ(m.forms.size(), m.numerus ? pluralForms(file.language) : 1) << key;
            const QSet<QString> placeholders = matches(m.source, placeholder);
            for (const QString& form : m.forms) {
                EXPECT_FALSE(form.trimmed().isEmpty()) << key;
                // Compared as sets, so a translation may reorder or repeat placeholders but not
                // drop one. This holds for each plural form: a singular that spells out "one"
                // without %n fails.
                EXPECT_EQ(joined(matches(form, placeholder)), joined(placeholders)) << key << ": " << form.toStdString();
                // Only the number is compared, since the letter depends on the language: "&Remove"
                // and "&Entfernen" both give one.
                EXPECT_EQ(matches(form, accelerator).size(), matches(m.source, accelerator).size()) << key << ": " << form.toStdString();
                EXPECT_EQ(joined(matches(form, tag)), joined(matches(m.source, tag))) << key << ": " << form.toStdString();
            }
        }
    }
}

// The compiled files that the program loads pick the form of their language's rule for a count.
TEST(TranslationFiles, CompiledFilesChooseTheFormForTheCount) {
    // Context and source must match the code's text exactly. When a lookup finds nothing,
    // translate returns the source with the count filled in, such as "4 item(s)", which then
    // differs from the expected text.
    struct Case {
        const char* language;
        const char* context;
        const char* source;
        int count;
        const char* expected;
    };
    // The counts sit where the rules change. French uses the singular for 0 as well. Russian takes
    // the first form for numbers ending in 1 except 11 (1, 21), the second for those ending in 2
    // to 4 except 12 to 14 (3, 22), and the third for the rest (5, 11).
    const Case cases[] = {
        {"en", "ToolBar", "%n item(s)", 1, "1 item"},
        {"en", "ToolBar", "%n item(s)", 4, "4 items"},
        {"en", "ToolBar", "%n converting(s)", 1, "1 converting"},
        {"en", "QCoreApplication", "%n second(s)", 1, "1 second"},
        {"en", "QCoreApplication", "%n second(s)", 50, "50 seconds"},
        {"en", "ViewModel::Main", "%n item(s) were converted", 2, "2 items were converted"},
        {"de", "ToolBar", "%n item(s)", 1, "1 Eintrag"},
        {"de", "ToolBar", "%n item(s)", 3, "3 Einträge"},
        {"fr", "ToolBar", "%n item(s)", 0, "0 élément"},
        {"fr", "ToolBar", "%n item(s)", 2, "2 éléments"},
        {"ru", "ToolBar", "%n item(s)", 1, "1 элемент"},
        {"ru", "ToolBar", "%n item(s)", 3, "3 элемента"},
        {"ru", "ToolBar", "%n item(s)", 5, "5 элементов"},
        {"ru", "ToolBar", "%n item(s)", 11, "11 элементов"},
        {"ru", "ToolBar", "%n item(s)", 21, "21 элемент"},
        {"ru", "QCoreApplication", "%n minute(s)", 22, "22 минуты"},
        {"ru", "QCoreApplication", "%n second(s)", 1, "1 секунда"},
        {"ru", "QCoreApplication", "%n second(s)", 3, "3 секунды"},
        {"ru", "QCoreApplication", "%n second(s)", 5, "5 секунд"},
        {"ru", "QCoreApplication", "%n second(s)", 21, "21 секунда"},
    };
    for (const Case& c : cases) {
        // Lives for one row only, so each lookup is made with that row's language.
        const tralume::test::installed_translation translation(QString::fromLatin1(c.language));
        ASSERT_TRUE(translation.loaded()) << c.language;
        // The count does two things here: it selects the plural form and replaces %n in it.
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, nullptr, c.count), QString::fromUtf8(c.expected))
            << c.language << " " << c.source << " " << c.count;
    }
}

// A row's "Remove" takes it off the list (as the tooltip of its bin and the "Remove" of the
// list's question do); the button that confirms deleting its file from disk says so in every
// language.
TEST(TranslationFiles, RemovingFromTheListAndDeletingTheFileReadDifferently) {
    struct Case {
        const char* language;
        const char* remove;
        // The underscore is there because delete is a C++ keyword.
        const char* delete_;
    };
    // The English file holds plural texts only, so its row expects the source texts, which
    // translate returns when there is no entry.
    const Case cases[] = {
        {"en", "Remove", "Delete"},     {"de", "Entfernen", "Löschen"}, {"fr", "Retirer", "Supprimer"},
        {"es", "Quitar", "Eliminar"},   {"it", "Rimuovi", "Elimina"},   {"pt", "Remover", "Excluir"},
        {"ru", "Убрать", "Удалить"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const tralume::test::installed_translation translation(QString::fromLatin1(c.language));
        ASSERT_TRUE(translation.loaded());
        // The two contexts have separate entries for the same word, so one could be changed
        // without the other; both are compared with the same expected text.
        EXPECT_EQ(QCoreApplication::translate("MediaItem", "Remove"), QString::fromUtf8(c.remove));
        EXPECT_EQ(QCoreApplication::translate("MediaList", "Remove"), QString::fromUtf8(c.remove));
        EXPECT_EQ(QCoreApplication::translate("MediaItem", "Delete"), QString::fromUtf8(c.delete_));
    }
}

}  // namespace
