/*
 * Appends facts about the installation to web addresses as query parameters. initialize creates
 * the one shared object and fixes its source and locale; instance hands it out and gives null
 * until then. addParams builds a new address with the parameters its option flags ask for and
 * leaves the object unchanged.
 */
#include "UrlParams.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <memory>

namespace Feedback {
namespace {

const QStringList wholeLocales{QStringLiteral("pt-br"), QStringLiteral("zh-cn"), QStringLiteral("zh-tw")};

std::unique_ptr<UrlParams>& globalInstance() {
    static std::unique_ptr<UrlParams> instance;
    return instance;
}

// True when the query (the part between "?" and the fragment) has the key "source"; a key
// that merely ends in "source" (resource=) does not count.
bool hasSourceKey(const QString& beforeFragment) {
    const int question = beforeFragment.indexOf(QLatin1Char('?'));
    if (question < 0) return false;
    const QStringList pairs = beforeFragment.mid(question + 1).split(QLatin1Char('&'));
    for (const QString& pair : pairs) {
        // A bare "source" without "=" counts too, because section then returns the whole pair.
        if (pair.section(QLatin1Char('='), 0, 0) == QLatin1String("source")) return true;
    }
    return false;
}

}  // namespace

UrlParams::UrlParams(const QString& source, const QString& language, QObject* parent)
    : QObject(parent), source_(source) {
    const QString code = language.isEmpty() ? QLocale::system().name() : language;
    // The comparison ignores case but the code is kept as given: a language of "pt-BR" stays
    // whole, while "de-AT" becomes "de".
    locale_ = wholeLocales.contains(code, Qt::CaseInsensitive) ? code : code.left(2);
}

void UrlParams::initialize(const QString& source, const QString& language) {
    // An earlier object is deleted here, so pointers obtained from instance before this call
    // become invalid.
    globalInstance() = std::make_unique<UrlParams>(source, language);
}

UrlParams* UrlParams::instance() { return globalInstance().get(); }

QString UrlParams::addParams(const QString& url, Options options) const {
    // Parameters belong to the query: a fragment stays at the end.
    const int hash = url.indexOf(QLatin1Char('#'));
    const QString base = hash < 0 ? url : url.left(hash);
    const QString fragment = hash < 0 ? QString() : url.mid(hash);

    QStringList params;
    if (options.testFlag(SourceOption) && !hasSourceKey(base)) params << QStringLiteral("source=%1").arg(source_);
    // English adds no parameter; "en-US" is covered as well, since the constructor has cut it to
    // "en".
    if (options.testFlag(LocaleOption) && !locale_.isEmpty() && locale_ != QLatin1String("en"))
        params << QStringLiteral("redirect-locale=%1").arg(locale_);
    if (options.testFlag(OsOption)) params << QStringLiteral("os=%1").arg(Base::Platform::os());
    if (options.testFlag(ArchitectureOption))
        params << QStringLiteral("architecture=%1")
                      .arg(Base::Platform::architecture() == Base::Platform::X64 ? QStringLiteral("x64")
                                                                                 : QStringLiteral("x86"));
    // The marker is looked up in the process's current folder, so the answer depends on that
    // folder at the time of the call.
    if (options.testFlag(PackageOption))
        params << QStringLiteral("package=%1")
                      .arg(QFileInfo::exists(QDir::current().filePath(QStringLiteral("portable")))
                               ? QStringLiteral("portable")
                               : QStringLiteral("installer"));
    if (options.testFlag(DownloadOption)) params << QStringLiteral("download=true");
    if (params.isEmpty()) return url;

    // With DownloadOption alone, "page?a=1#top" becomes "page?a=1&download=true#top", and "page"
    // becomes "page?download=true".
    const QChar first = base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return base + first + params.join(QLatin1Char('&')) + fragment;
}

}  // namespace Feedback
