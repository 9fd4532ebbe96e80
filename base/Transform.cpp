/*
 * Turns raw values into short display texts, and reads dates, times and pictures back from text.
 * The count and size methods pick a unit by magnitude, scale the value by integer division or in
 * steps of 1024, and use tenths or doubleToString where an empty fraction should go. Time units
 * and distances are looked up through translated, while suffixes such as k, MB and Kbps are fixed.
 * Nothing mutable is kept between calls: the AM/PM answer, the patterns, the unit table and the
 * font tags are constants built on first use. The emoji methods run Emoji::Init before they
 * search.
 */
#include "Transform.h"

#include "emoji/Emoji.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace Base {

namespace {

// With n left at -1 Qt does no plural handling and the caller fills %1 itself; with a count of 0
// or more Qt picks the plural form and replaces %n. The context must match the one in the
// QT_TRANSLATE macros below, or the lookup falls back to the source text.
QString translated(const char* text, int n = -1, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("QCoreApplication", text, disambiguation, n);
}

// t tenths of a unit: "1.2k" when there is a fraction, "20k" when there is none.
QString tenths(long long t, const char* pattern) {
    // 12 gives "1.2" and 200 gives "20". Callers have already cut the value by integer division,
    // so 1999 arrives as 19 and shows as 1.9k, not 2k.
    const QString number = t % 10 ? QString::number(static_cast<double>(t) / 10.0, 'f', 1)
                                  : QString::number(t / 10);
    return QString::fromLatin1(pattern).arg(number);
}

// Seconds below a minute, rounded to tens: up from a last digit of 3, but never to 60.
long long roundSeconds(long long seconds) {
    // 43 becomes 52 and is then cut to 50, while 42 is cut to 40. In the fifties nothing is added,
    // so 57 gives 50 and "60 seconds" cannot appear.
    if (seconds % 10 > 2 && seconds / 10 != 5)
        seconds += 9;
    return seconds - seconds % 10;
}

// A month or day name run of the format ("MMM", "dddd", ...) capitalised in the result.
void capitaliseNames(QString& result, const QLocale& locale, const QDateTime& time,
                     const QString& format, const QRegularExpression& run) {
    const QRegularExpressionMatch match = run.match(format);
    if (!match.hasMatch())
        return;
    // Takes the first run in the format and formats the date with that run alone, which yields the
    // name exactly as it stands in the result. The name can then be found by its text, wherever
    // the format puts it.
    const QString pattern = match.captured(0);
    const QString name = locale.toString(time, pattern);
    // An invalid date gives an empty name, and taking its first character below would be out of
    // range.
    if (name.isEmpty())
        return;
    QString replacement = name;
    replacement[0] = locale.toUpper(name.left(1)).at(0);
    // A three-letter pattern asks for the short name, which some locales write longer or with a
    // dot; "sept." ends up as "Sep".
    if (pattern.size() == 3)
        replacement.truncate(3);
    result.replace(name, replacement, Qt::CaseSensitive);
}

}  // namespace

const char* const Transform::EmojiFontFamily = "Noto Color Emoji";

Transform::Transform(QObject* parent) : QObject(parent) {}

bool Transform::usingAmPmFormat() {
    // Qt writes the AM/PM marker in a format as "AP" or "ap", hence the search that ignores case.
    // The result is kept for the life of the process, so a later change of the system locale goes
    // unnoticed.
    static const bool amPm =
        QLocale::system().timeFormat(QLocale::LongFormat).contains(QLatin1String("ap"), Qt::CaseInsensitive);
    return amPm;
}

QString Transform::countToString(int value) {
    // Division by 100000 leaves tenths of a million: 1250000 becomes 12 and shows as 1.2m.
    if (value >= 1000000)
        return tenths(value / 100000, "%1m");
    // From 100000 on the thousands lose their fraction. The value is cut, not rounded, so 999999
    // shows as 999k and never as 1000k.
    if (value >= 100000)
        return QStringLiteral("%1k").arg(value / 1000);
    if (value < 1000)
        return QString::number(value);
    return tenths(value / 100, "%1k");
}

QString Transform::countToString(int value, int cutomOrder) {
    // The order is the power of ten of the leading digit: 1234567 has 7 digits and so order 6.
    // Zero and negative values count as order 0.
    const int order = value > 0 ? countDigits(value) - 1 : 0;
    if (std::abs(order - cutomOrder) < 3)
        return countToString(value);
    // Reached when the wanted order is far from the value's own. With order 3, 1500000 becomes
    // 15000 tenths and shows as 1500k; with order 6, a value of 5 is cut to 0m. Orders outside 3
    // to 8 give the plain digits.
    switch (cutomOrder) {
    case 3:
    case 4:
        return tenths(value / 100, "%1k");
    case 5:
        return QStringLiteral("%1k").arg(value / 1000);
    case 6:
    case 7:
        return tenths(value / 100000, "%1m");
    case 8:
        return QStringLiteral("%1m").arg(value / 1000000);
    default:
        return QString::number(value);
    }
}

QString Transform::doubleToString(double value, uint precision) {
    const QLocale locale;
    QString text = locale.toString(value, 'f', static_cast<int>(precision));
    // Compares against the locale's own zero digit, so the trimming also works where digits are
    // not ASCII. The fraction goes only when all of its digits are zero.
    if (precision > 0 && text.endsWith(QString(static_cast<int>(precision), locale.zeroDigit())))
        text.chop(static_cast<int>(precision) + 1);  // the zeros and the decimal separator
    return text;
}

QString Transform::timeToString(qlonglong time, const QString& format) {
    const qlonglong hours = time / 3600000;
    const qlonglong minutes = time % 3600000 / 60000;
    const qlonglong seconds = time % 60000 / 1000;
    const qlonglong milliseconds = time % 1000;
    const bool remainShort = format == QLatin1String("remain-short");
    const bool left = format == QLatin1String("left");
    if (!remainShort && !left && format != QLatin1String("remain")) {
        // QTime holds a single day, so a negative time or one of 24 hours and more has no clock
        // form and gives an empty text.
        if (time < 0 || hours >= 24)
            return QString();
        return QTime(static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds),
                     static_cast<int>(milliseconds))
            .toString(format);
    }
    // The short forms carry a disambiguation that tells minutes from metres ("%1 m").
    struct Unit {
        // A nested pair, because QT_TRANSLATE_NOOP3 expands to a braced text and disambiguation,
        // whereas QT_TRANSLATE_N_NOOP leaves just the text.
        struct {
            const char* text;
            const char* disambiguation;
        } shortForm;
        const char* remain;
        const char* ago;
    };
    // Marked for the translation files; translated where they are used.
    static const Unit day{QT_TRANSLATE_NOOP3("QCoreApplication", "%1 d", "short time unit"),
                          QT_TRANSLATE_N_NOOP("QCoreApplication", "%n day(s)"),
                          QT_TRANSLATE_N_NOOP("QCoreApplication", "%n day(s) ago")};
    static const Unit hour{QT_TRANSLATE_NOOP3("QCoreApplication", "%1 h", "short time unit"),
                           QT_TRANSLATE_N_NOOP("QCoreApplication", "%n hour(s)"),
                           QT_TRANSLATE_N_NOOP("QCoreApplication", "%n hour(s) ago")};
    static const Unit minute{QT_TRANSLATE_NOOP3("QCoreApplication", "%1 m", "short time unit"),
                             QT_TRANSLATE_N_NOOP("QCoreApplication", "%n minute(s)"),
                             QT_TRANSLATE_N_NOOP("QCoreApplication", "%n minute(s) ago")};
    static const Unit second{QT_TRANSLATE_NOOP3("QCoreApplication", "%1 s", "short time unit"),
                             QT_TRANSLATE_N_NOOP("QCoreApplication", "%n second(s)"),
                             QT_TRANSLATE_N_NOOP("QCoreApplication", "%n second(s) ago")};
    const qlonglong days = time / 86400000;
    const Unit* unit;
    qlonglong value;
    // The largest unit that fits is chosen first and rounded afterwards, so rounding never changes
    // the unit. Days are cut: 47 hours show as 1 day. Hours round up past 30 minutes, so 23 h 31
    // min shows as 24 hours.
    if (days >= 1) {
        unit = &day, value = days;
    } else if (hours >= 1) {
        unit = &hour, value = hours + (minutes > 30 ? 1 : 0);
    } else if (minutes >= 1) {
        // 5 min 31 s becomes 6 minutes, but 59 min 40 s stays at 59 so that "60 minutes" is not
        // shown.
        unit = &minute, value = minutes + (seconds > 30 && minutes != 59 ? 1 : 0);
    } else {
        // Below ten the seconds are shown exactly; from ten on they go to tens, as in 13 to 20.
        unit = &second, value = seconds >= 10 ? roundSeconds(seconds) : seconds;
    }
    if (remainShort)
        return translated(unit->shortForm.text, -1, unit->shortForm.disambiguation).arg(value);
    return translated(left ? unit->ago : unit->remain, static_cast<int>(value));
}

QString Transform::countdownToString(int secs) {
    const int s = secs % 60;
    const int m = secs / 60;
    QString seconds = QString::number(s);
    if (s <= 9)
        seconds.prepend(QLatin1Char('0'));
    QString minutes = QString::number(static_cast<double>(m), 'g', 6);
    // Zero minutes keep a single 0, so the padding starts at 1, unlike that of the seconds.
    if (m >= 1 && m <= 9)
        minutes.prepend(QLatin1Char('0'));
    return minutes + QLatin1Char(':') + seconds;
}

QString Transform::dateTimeToString(const QDateTime& time, const QString& format) {
    const QLocale locale;
    QString result = locale.toString(time, format);
    // Three or four letters mean a name, while one or two mean a number. A purely numeric format
    // such as "dd.MM.yyyy" therefore passes through capitaliseNames untouched.
    static const QRegularExpression months(QStringLiteral("M{3,4}"));
    static const QRegularExpression days(QStringLiteral("d{3,4}"));
    capitaliseNames(result, locale, time, format, months);
    capitaliseNames(result, locale, time, format, days);
    return result;
}

QDateTime Transform::today() { return QDateTime(QDate::currentDate(), QTime(0, 0)); }

QString Transform::timeToString(const QDateTime& time) {
    return QLocale().toString(time, usingAmPmFormat() ? QStringLiteral("h ap") : QStringLiteral("hh:mm"));
}

// Text that does not fit the format gives an invalid QDateTime, which the caller has to test for;
// parseTime, by contrast, returns a usable date.
QDateTime Transform::parseDateTime(const QString& str, const QString& format) {
    return QLocale().toDateTime(str, format);
}

QDateTime Transform::parseTime(const QString& str, const QString& format) {
    QDateTime result = QDateTime::currentDateTime();
    result.setTime(QLocale().toTime(str, format));  // an invalid time becomes 00:00
    return result;
}

QString Transform::storageSizeToString(qulonglong size, const QString& format) {
    const QString unit = format.toUpper();
    if (size < 1024)
        return QStringLiteral("%1 b").arg(size);
    double x = static_cast<double>(size) / 1024;
    // The requested unit is a ceiling, not a fixed choice: with "M", 5 GiB stays in MB as 5120,
    // but 2048 bytes still show as 2 kB. Sizes under 1024 have already left as bytes.
    if (x < 1024 || unit == QLatin1String("K"))
        return QStringLiteral("%1 kB").arg(doubleToString(x, 0));
    x /= 1024;
    if (x < 1024 || unit == QLatin1String("M"))
        return QStringLiteral("%1 MB").arg(doubleToString(x, 1));
    x /= 1024;
    if (x < 1024 || unit == QLatin1String("G"))
        return QStringLiteral("%1 GB").arg(doubleToString(x, 1));
    return QStringLiteral("%1 TB").arg(doubleToString(x / 1024, 1));
}

QString Transform::speedToString(qlonglong size) {
    if (size < 1024)
        return QStringLiteral("%1 bps").arg(size);
    double value = static_cast<double>(size) / 1024;
    // Each pass tries one unit and divides for the next. 5000000 gives 4882.8, too large for Kbps,
    // then 4.77, shown as 5 Mbps. After the third pass the value is already in Tbps.
    for (const char* pattern : {"%1 Kbps", "%1 Mbps", "%1 Gbps"}) {
        if (value < 1024)
            return QString::fromLatin1(pattern).arg(doubleToString(value, 0));
        value /= 1024;
    }
    return QStringLiteral("%1 Tbps").arg(doubleToString(value, 0));
}

QString Transform::distanceToString(int meters) {
    // Asks the system locale, not the default QLocale that the date and number methods use.
    return distanceToString(meters, QLocale::system().measurementSystem());
}

QString Transform::distanceToString(int meters, QLocale::MeasurementSystem system) {
    // Whole units, or one decimal when the remainder reaches a tenth of a unit.
    const auto distance = [](long long amount, long long perUnit, const char* small, const char* large) {
        // Exactly one unit still shows in the small one: 1000 gives "1000 m".
        if (amount <= perUnit)
            return translated(small).arg(amount);
        // For metres the threshold is 100: 1050 shows as 1 km and 1100 as 1.1 km. For feet it is
        // 528.
        const int decimals = amount % perUnit >= perUnit / 10 ? 1 : 0;
        return translated(large).arg(
            QString::number(static_cast<double>(amount) / static_cast<double>(perUnit), 'f', decimals));
    };
    switch (system) {
    case QLocale::MetricSystem:
        return distance(meters, 1000, QT_TRANSLATE_NOOP("QCoreApplication", "%1 m"),
                        QT_TRANSLATE_NOOP("QCoreApplication", "%1 km"));
    case QLocale::ImperialUSSystem:
    case QLocale::ImperialUKSystem:
        // Converted to whole feet first: 2000 metres are 6562 ft, which show as 1.2 mi.
        return distance(std::llround(meters * 3.28084), 5280, QT_TRANSLATE_NOOP("QCoreApplication", "%1 ft"),
                        QT_TRANSLATE_NOOP("QCoreApplication", "%1 mi"));
    }
    return QString();
}

QString Transform::priceToString(double value) {
    if (value < 1e-15)
        return QString();
    const int decimals = std::fmod(value, 1.0) == 0 ? 0 : (std::fmod(value, 0.1) > 0 ? 2 : 1);
    // QString::number writes a point in any locale, unlike doubleToString.
    return QString::number(value, 'f', decimals);
}

QPixmap Transform::base64ToPixmap(const QString& base64) {
    QPixmap pixmap;
    if (base64.isNull())
        return pixmap;
    // An empty decoding result ends with a null pixmap before the stream is tried.
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    if (bytes.isEmpty())
        return pixmap;
    QDataStream stream(bytes);
    stream >> pixmap;
    return pixmap;
}

QString Transform::pixmapToBase64(const QPixmap& pixmap) {
    if (pixmap.isNull())
        return QString();
    QByteArray bytes;
    {
        // The inner scope ends the stream before the bytes are read.
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << pixmap;
    }
    return bytes.isEmpty() ? QString() : QString::fromLatin1(bytes.toBase64());
}

qulonglong Transform::countUnicodeSymbols(const QString& str) {
    qulonglong count = 0;
    // Counts the UTF-8 bytes that are not continuation bytes (10xxxxxx), which gives the number of
    // code points. A character stored as a surrogate pair counts once, though QString::size counts
    // it twice; an emoji joined from several code points counts each of them.
    for (char byte : str.toUtf8())
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            ++count;
    return count;
}

QString Transform::escapeEmoji(const QString& str) {
    Emoji::Init();
    // Wrap each emoji where the matcher found it in the text, so that an emoji that is part
    // of a longer one (the man in a family, a hand in its skin-toned form) is never wrapped
    // on its own, and an emoji without or with an extra U+FE0F is wrapped as written.
    const std::vector<Emoji::Match> found = Emoji::Locate(str.constData(), str.constData() + str.size());
    if (found.empty())
        return str;
    static const QString open = QStringLiteral("<font face=\"%1\">").arg(QLatin1String(EmojiFontFamily));
    static const QString close = QStringLiteral("</font>");
    QString result;
    result.reserve(str.size() + static_cast<int>(found.size()) * (open.size() + close.size()));
    // Position is the end of the text already copied. The loop relies on matches that come in
    // ascending order without overlap, with offsets in QString's UTF-16 units.
    int position = 0;
    for (const Emoji::Match& m : found) {
        const int end = m.offset + m.length;
        result += str.midRef(position, m.offset - position);
        const QStringRef rest = str.midRef(end);
        // Looking at what follows the emoji lets text that has been through this method pass again
        // without a second tag.
        const bool wrapped = rest.startsWith(QLatin1String("</font>")) || rest.startsWith(QLatin1String("</span>"));
        if (!wrapped)
            result += open;
        result += str.midRef(m.offset, m.length);
        if (!wrapped)
            result += close;
        position = end;
    }
    result += str.midRef(position);
    return result;
}

bool Transform::containsEmoji(const QString& str) {
    Emoji::Init();
    // The search here runs on UTF-8 text and needs no positions, just whether there was a hit.
    return !Emoji::Split(str.toStdString()).empty();
}

QString Transform::standaloneMonthName(int month, QLocale::FormatType type) {
    QString name = QLocale().standaloneMonthName(month, type);
    // A month outside 1 to 12 has an empty name, which must not be indexed.
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

QString Transform::numberToStringZeroPad(int number, int digitsNum) {
    // The width is a minimum: 7 with three digits gives 007, while 1234 stays whole.
    return QStringLiteral("%1").arg(number, digitsNum, 10, QLatin1Char('0'));
}

int Transform::countDigits(int number) {
    // Widened before taking the magnitude, because that of the smallest int does not fit an int.
    long long magnitude = std::llabs(static_cast<long long>(number));
    int digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace Base
