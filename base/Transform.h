#pragma once
// Short display texts for counts, durations, dates, sizes, speeds, distances and prices; date
// and time parsing; pictures to and from Base64; finding and marking emoji in text.
// Stateless: every operation is static and also reachable from QML (singleton "Transform").
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPixmap>
#include <QString>

namespace Base {

class Transform : public QObject {
    Q_OBJECT
    // True when the system's long time format shows AM/PM; worked out once per process.
    Q_PROPERTY(bool usingAmPmFormat READ usingAmPmFormat CONSTANT)
public:
    // The font face that escapeEmoji wraps emoji in.
    static const char* const EmojiFontFamily;

    explicit Transform(QObject* parent = nullptr);

    static bool usingAmPmFormat();

    // 999, 1k, 1.2k, 99.9k, 123k, 1.2m, 20m.
    Q_INVOKABLE static QString countToString(int value);
    // The count at a chosen order of magnitude (3 to 8) when it is 3 or more orders away from
    // the value's own.
    Q_INVOKABLE static QString countToString(int value, int cutomOrder);
    // Default locale, fixed notation; an all-zero fraction is dropped (3.00 -> 3, 3.50 stays).
    Q_INVOKABLE static QString doubleToString(double value, uint precision = 0);
    // Milliseconds as a clock time with a QTime pattern, or as one rounded unit with the
    // formats "remain" ("%n minute(s)"), "remain-short" ("%1 m") and "left" ("... ago").
    Q_INVOKABLE static QString timeToString(qlonglong time, const QString& format = QStringLiteral("hh:mm:ss.zzz"));
    // Minutes and seconds: 0:05, 01:05, 62:05.
    Q_INVOKABLE static QString countdownToString(int secs);
    // As QLocale formats it, month and day names capitalised (short ones cut to three letters).
    Q_INVOKABLE static QString dateTimeToString(const QDateTime& time, const QString& format);
    Q_INVOKABLE static QDateTime today();
    // "h ap" or "hh:mm" by usingAmPmFormat.
    Q_INVOKABLE static QString timeToString(const QDateTime& time);
    Q_INVOKABLE static QDateTime parseDateTime(const QString& str,
                                               const QString& format = QStringLiteral("dd.MM.yyyy hh:mm"));
    // Today at the parsed time; 00:00 when the time cannot be read.
    Q_INVOKABLE static QDateTime parseTime(const QString& str, const QString& format = QStringLiteral("hh:mm"));
    // b, kB, MB, GB, TB; format "K", "M" or "G" keeps that unit however large the size.
    Q_INVOKABLE static QString storageSizeToString(qulonglong size, const QString& format = QString());
    Q_INVOKABLE static QString speedToString(qlonglong size);
    // Metres or kilometres, feet or miles by the system's measurement system.
    Q_INVOKABLE static QString distanceToString(int meters);
    static QString distanceToString(int meters, QLocale::MeasurementSystem system);
    // 0, 1 or 2 decimals; empty for zero and negative prices.
    Q_INVOKABLE static QString priceToString(double value);
    // The Qt data-stream form of a pixmap (PNG inside) as Base64 text, and back.
    Q_INVOKABLE static QPixmap base64ToPixmap(const QString& base64);
    Q_INVOKABLE static QString pixmapToBase64(const QPixmap& pixmap);
    Q_INVOKABLE static qulonglong countUnicodeSymbols(const QString& str);
    // Every emoji of the text wrapped in a font tag of EmojiFontFamily; places already
    // followed by a closing font or span tag are left as they are.
    Q_INVOKABLE static QString escapeEmoji(const QString& str);
    Q_INVOKABLE static bool containsEmoji(const QString& str);
    Q_INVOKABLE static QString standaloneMonthName(int month, QLocale::FormatType type = QLocale::LongFormat);
    Q_INVOKABLE static QString numberToStringZeroPad(int number, int digitsNum);
    // Decimal digits of the number's magnitude (0 has one).
    Q_INVOKABLE static int countDigits(int number);
};

}  // namespace Base
