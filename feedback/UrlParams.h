#pragma once
// Query parameters that tell the maker's site which product sent the user and in which
// language (and optionally on which system and in which package), appended to its links.
#include "base/Platform.h"

#include <QObject>
#include <QString>

namespace Feedback {

class UrlParams : public QObject {
    Q_OBJECT
public:
    enum Option {
        SourceOption = 1,
        LocaleOption = 2,
        OsOption = 4,
        ArchitectureOption = 8,
        PackageOption = 16,
        DownloadOption = 32
    };
    Q_ENUM(Option)
    Q_DECLARE_FLAGS(Options, Option)
    Q_FLAG(Options)

    // An empty language means the system locale's name. "pt-br", "zh-cn" and "zh-tw" (any
    // case) stay whole; every other code is cut to its first two characters.
    UrlParams(const QString& source, const QString& language, QObject* parent = nullptr);

    // Replaces (and deletes) the process-wide instance; called once during start-up.
    static void initialize(const QString& source, const QString& language);
    // Null before initialize.
    static UrlParams* instance();

    // The url with the chosen parameters added to its query, in the order of Option. They
    // go before a fragment; whether the first takes "?" or "&" depends on the part before it.
    Q_INVOKABLE QString addParams(const QString& url, Feedback::UrlParams::Options options =
                                                          Options(SourceOption | LocaleOption)) const;

    QString source() const { return source_; }
    QString locale() const { return locale_; }

private:
    QString source_;
    QString locale_;
    Base::Platform platform_;
};

}  // namespace Feedback

Q_DECLARE_OPERATORS_FOR_FLAGS(Feedback::UrlParams::Options)
