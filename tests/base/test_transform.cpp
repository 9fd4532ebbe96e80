// Display texts, parsing, pictures as Base64 and emoji marking of Base::Transform.
#include "Transform.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <climits>

using Base::Transform;

namespace {

// Runs every case in US English unless a test switches the default locale itself.
class TransformTest : public ::testing::Test {
protected:
    // The default locale belongs to the whole process. It is set before each test and put back
    // after it, so a test that switches to German or French does not affect the next one.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

// Code points above U+FFFF become two QChars: 0x1F600 alone gives a string of size 2.
QString fromUcs4(std::initializer_list<char32_t> codePoints) {
    QString s;
    for (char32_t c : codePoints)
        s += QString::fromUcs4(&c, 1);
    return s;
}

// Must match the tag that escapeEmoji writes character for character, as the results are compared
// as whole strings.
const QString kOpen = QStringLiteral("<font face=\"Noto Color Emoji\">");
const QString kClose = QStringLiteral("</font>");
QString wrapped(const QString& s) { return kOpen + s + kClose; }

}  // namespace

TEST_F(TransformTest, CountToString) {
    // Digits are cut, not rounded: 99999 gives 99.9k and not 100k. A zero decimal is dropped, so
    // 10050 gives 10k, and from 100000 on thousands have no decimal: 123456 gives 123k. The
    // negative case comes back as a plain number.
    const std::pair<int, const char*> cases[] = {
        {999, "999"},     {1000, "1k"},      {1234, "1.2k"},     {99999, "99.9k"},
        {10050, "10k"},   {10150, "10.1k"},  {100000, "100k"},   {123456, "123k"},
        {1234567, "1.2m"}, {20000000, "20m"}, {-5, "-5"},         {0, "0"},
    };
    // EXPECT lets the loop go on after a mismatch, and the streamed input tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(Transform::countToString(c.first), QString::fromLatin1(c.second)) << c.first;
}

TEST_F(TransformTest, CountToStringAtAnOrder) {
    struct Case {
        int value, order;
        const char* expected;
    };
    // The order is a power of ten that fixes the unit whatever the value: the rows with 3 to 5
    // give k, those with 6 to 8 give m, and 2 and 9 leave the number plain. At order 3, 1234567
    // keeps a decimal, 1234.5k; at order 5, 123456789 has none. Too small a value shows 0 with the
    // unit, and -20 loses its sign.
    const Case cases[] = {
        {5, 6, "0m"},          {1234567, 6, "1.2m"},   {5, 2, "5"},          {1234567, 3, "1234.5k"},
        {123456789, 5, "123456k"}, {5000000, 9, "5000000"}, {5, 8, "0m"},   {0, 4, "0k"},
        {1500, 7, "0m"},       {-20, 3, "0k"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Transform::countToString(c.value, c.order), QString::fromLatin1(c.expected))
            << c.value << " at " << c.order;
}

TEST_F(TransformTest, DoubleToStringDropsAnAllZeroFraction) {
    EXPECT_EQ(Transform::doubleToString(3.0, 2), "3");
    // The fraction goes only when all its digits are zero; 3.50 keeps its last zero.
    EXPECT_EQ(Transform::doubleToString(3.5, 2), "3.50");
    EXPECT_EQ(Transform::doubleToString(1234.5, 1), "1,234.5");
    EXPECT_EQ(Transform::doubleToString(2.4, 0), "2");
    // What counts is the fraction after rounding: 0.001 at two digits is 0.00, hence "0".
    EXPECT_EQ(Transform::doubleToString(0.001, 2), "0");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Transform::doubleToString(3.5, 2), "3,50");
    // In German the point groups thousands and the comma starts the fraction. Only the fraction
    // may be dropped, so the point of 1.000 has to stay.
    EXPECT_EQ(Transform::doubleToString(1000.0, 1), "1.000");
}

TEST_F(TransformTest, TimeToStringAsClockTime) {
    // 3723004 ms is 1 h, 2 min, 3 s and 4 ms; the default format shows all four parts.
    EXPECT_EQ(Transform::timeToString(3723004), "01:02:03.004");
    EXPECT_EQ(Transform::timeToString(3723004, "h:mm"), "1:02");
    EXPECT_EQ(Transform::timeToString(86399999, "hh:mm"), "23:59");
    // A clock time has to lie within one day. 86399999 ms is the last valid value; a full day or a
    // negative time gives an empty text.
    EXPECT_EQ(Transform::timeToString(86400000), "");
    EXPECT_EQ(Transform::timeToString(-1), "");
}

TEST_F(TransformTest, TimeToStringAsOneRoundedUnit) {
    struct Case {
        qlonglong ms;
        const char* format;
        const char* expected;
    };
    // From 10 s on, seconds are shown in tens: 12 s gives 10, 13 s gives 20. Exactly one and a
    // half units goes down and a little more goes up: 90 s is 1 minute, 91 s is 2. A value is not
    // rounded into the next unit: 55 s stays at 50 seconds and 59 min 45 s at 59 minutes. "left"
    // adds "ago".
    const Case cases[] = {
        {0, "remain", "0 second(s)"},
        {9000, "remain", "9 second(s)"},
        {12000, "remain", "10 second(s)"},
        {13000, "remain", "20 second(s)"},
        {45000, "remain-short", "50 s"},
        {55000, "remain", "50 second(s)"},
        {90000, "remain", "1 minute(s)"},
        {91000, "remain", "2 minute(s)"},
        {59 * 60000 + 45000, "remain", "59 minute(s)"},
        {2700000, "remain", "45 minute(s)"},
        {5400000, "remain-short", "1 h"},
        {5460000, "remain-short", "2 h"},
        {90061000, "remain", "1 day(s)"},
        {2 * 86400000LL, "left", "2 day(s) ago"},
        {3 * 60000, "left", "3 minute(s) ago"},
        {3 * 86400000LL, "remain-short", "3 d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Transform::timeToString(c.ms, QString::fromLatin1(c.format)), QString::fromLatin1(c.expected))
            << c.ms << " " << c.format;
}

TEST_F(TransformTest, CountdownToString) {
    // Below one minute the minutes are a single 0; from then on they have at least two digits, as
    // in 01:05. There is no hour part: 3725 s is 62 * 60 + 5, so 62:05.
    const std::pair<int, const char*> cases[] = {
        {0, "0:00"}, {5, "0:05"}, {59, "0:59"}, {65, "01:05"}, {600, "10:00"}, {3725, "62:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transform::countdownToString(c.first), QString::fromLatin1(c.second)) << c.first;
}

TEST_F(TransformTest, DateTimeToStringCapitalisesNames) {
    const QDateTime time(QDate(2024, 1, 15), QTime(10, 30));
    // French writes month and day names in lower case, so the capitals expected here come from the
    // function, also when the name is not the first word. A format of digits alone passes through
    // unchanged.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(Transform::dateTimeToString(time, "d MMMM yyyy"), QString::fromUtf8("15 Janvier 2024"));
    EXPECT_EQ(Transform::dateTimeToString(time, "d MMM"), "15 Jan");
    EXPECT_EQ(Transform::dateTimeToString(time, "dddd d MMMM"), "Lundi 15 Janvier");
    EXPECT_EQ(Transform::dateTimeToString(time, "dd.MM.yyyy"), "15.01.2024");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Transform::dateTimeToString(time, "ddd, MMM d"), "Mon, Jan 15");
}

TEST_F(TransformTest, TodayAndParsing) {
    const QDateTime today = Transform::today();
    EXPECT_EQ(today.time(), QTime(0, 0));
    EXPECT_EQ(today.date(), QDate::currentDate());

    EXPECT_EQ(Transform::parseDateTime("15.01.2024 10:30"), QDateTime(QDate(2024, 1, 15), QTime(10, 30)));
    // A format without a time part gives midnight.
    EXPECT_EQ(Transform::parseDateTime("2024/01/15", "yyyy/MM/dd"), QDateTime(QDate(2024, 1, 15), QTime(0, 0)));
    EXPECT_FALSE(Transform::parseDateTime("not a date").isValid());

    const QDateTime at = Transform::parseTime("10:30");
    EXPECT_EQ(at.time(), QTime(10, 30));
    EXPECT_EQ(at.date(), QDate::currentDate());
    // Unlike parseDateTime, which returns an invalid value, parseTime answers unreadable text with
    // today at midnight. A caller cannot tell that from a real 00:00.
    const QDateTime unreadable = Transform::parseTime("xx");
    EXPECT_EQ(unreadable.time(), QTime(0, 0));
    EXPECT_EQ(unreadable.date(), QDate::currentDate());
}

TEST_F(TransformTest, StorageSizeAndSpeed) {
    struct Size {
        qulonglong size;
        const char* format;
        const char* expected;
    };
    // Units step by 1024. Kilobytes are rounded to whole numbers, so 1536 bytes, 1.5 kB, show as 2
    // kB; larger units have one decimal unless it is zero. A format letter, in either case for M,
    // forces the unit: 5000000000 / 1048576 is about 4768.37, hence 4,768.4 MB.
    const Size sizes[] = {
        {0, "", "0 b"},
        {1023, "", "1023 b"},
        {1536, "", "2 kB"},
        {1572864, "", "1.5 MB"},
        {1048576, "", "1 MB"},
        {5000000000ULL, "", "4.7 GB"},
        {5000000000ULL, "M", "4,768.4 MB"},
        {5000000000ULL, "m", "4,768.4 MB"},
        {5242880, "k", "5,120 kB"},
        {3ULL << 40, "", "3 TB"},
        {3ULL << 40, "G", "3,072 GB"},
    };
    for (const Size& c : sizes)
        EXPECT_EQ(Transform::storageSizeToString(c.size, QString::fromLatin1(c.format)),
                  QString::fromLatin1(c.expected))
            << c.size << " " << c.format;

    // Speeds also step by 1024, so 1000 is still bps. Tbps is the largest unit: 2 << 50 stays
    // 2,048 Tbps.
    const std::pair<qlonglong, const char*> speeds[] = {
        {1000, "1000 bps"},       {2048, "2 Kbps"},       {3LL << 20, "3 Mbps"},
        {5LL << 30, "5 Gbps"},    {7LL << 40, "7 Tbps"},  {2LL << 50, "2,048 Tbps"},
    };
    for (const auto& c : speeds)
        EXPECT_EQ(Transform::speedToString(c.first), QString::fromLatin1(c.second)) << c.first;
}

TEST_F(TransformTest, DistanceInMetricAndImperialUnits) {
    struct Case {
        int meters;
        QLocale::MeasurementSystem system;
        const char* expected;
    };
    // Metres are used up to and including 1000. The decimal of km and mi is cut, not rounded: 1700
    // m is about 1.056 mi and shows as 1 mi. Feet are rounded: 1609 m, just short of a mile, is
    // about 5278.9 ft and shows as 5279 ft.
    const Case cases[] = {
        {1000, QLocale::MetricSystem, "1000 m"},     {1001, QLocale::MetricSystem, "1 km"},
        {1300, QLocale::MetricSystem, "1.3 km"},     {2050, QLocale::MetricSystem, "2 km"},
        {100, QLocale::ImperialUSSystem, "328 ft"},  {1609, QLocale::ImperialUKSystem, "5279 ft"},
        {2000, QLocale::ImperialUSSystem, "1.2 mi"}, {1700, QLocale::ImperialUSSystem, "1 mi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Transform::distanceToString(c.meters, c.system), QString::fromLatin1(c.expected)) << c.meters;
    // 7 is not a value of the enumeration; an unknown system gives an empty text.
    EXPECT_EQ(Transform::distanceToString(5, static_cast<QLocale::MeasurementSystem>(7)), "");
}

TEST_F(TransformTest, PriceToString) {
    // Zero and negative prices give an empty text, and so does 1e-16, which is positive but too
    // small to count. Whole prices show no decimals, others two.
    const std::pair<double, const char*> cases[] = {
        {0, ""}, {-1, ""}, {1e-16, ""}, {3, "3"}, {1.5, "1.50"}, {2.25, "2.25"}, {19.99, "19.99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transform::priceToString(c.first), QString::fromLatin1(c.second)) << c.first;
}

TEST_F(TransformTest, PixmapsThroughBase64) {
    EXPECT_EQ(Transform::pixmapToBase64(QPixmap()), "");
    // Null text, empty text, text without Base64 characters and valid Base64 that holds no picture
    // all end in a null pixmap.
    EXPECT_TRUE(Transform::base64ToPixmap(QString()).isNull());
    EXPECT_TRUE(Transform::base64ToPixmap("").isNull());
    EXPECT_TRUE(Transform::base64ToPixmap("!!!!").isNull());
    EXPECT_TRUE(Transform::base64ToPixmap(QString::fromLatin1(QByteArray("no picture").toBase64())).isNull());

    // Unequal sides and a different colour for each pixel make swapped or shifted axes show. The
    // factors keep the channels within 255: 15 * 15 is 225 and 8 * 25 is 200.
    QImage image(16, 9, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 15, y * 25, 100));
    const QString text = Transform::pixmapToBase64(QPixmap::fromImage(image));
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // A big-endian 1, then the picture as PNG.
    EXPECT_EQ(bytes.left(8), QByteArray::fromHex("0000000189504e47"));
    EXPECT_TRUE(text.endsWith('=') || text.size() % 4 == 0);

    const QPixmap back = Transform::base64ToPixmap(text);
    ASSERT_FALSE(back.isNull());
    // Image comparison also looks at the pixel format, and a pixmap may use another one, so the
    // result is converted back first. PNG is lossless, so the pixels must match exactly.
    EXPECT_EQ(back.toImage().convertToFormat(QImage::Format_ARGB32), image);
}

TEST_F(TransformTest, CountUnicodeSymbols) {
    EXPECT_EQ(Transform::countUnicodeSymbols(""), 0u);
    EXPECT_EQ(Transform::countUnicodeSymbols("abc"), 3u);
    // The string has five QChars, as 0x1F600 takes two, but four symbols.
    EXPECT_EQ(Transform::countUnicodeSymbols(fromUcs4({'a', 0xE9, 0x1F600, 0x4E2D})), 4u);
}

TEST_F(TransformTest, ContainsEmoji) {
    EXPECT_FALSE(Transform::containsEmoji(""));
    EXPECT_FALSE(Transform::containsEmoji("plain :-) text"));
    EXPECT_TRUE(Transform::containsEmoji("hi " + fromUcs4({0x1F44D})));
    // "#" alone is plain text; followed by U+20E3 it forms a keycap emoji.
    EXPECT_TRUE(Transform::containsEmoji(fromUcs4({0x23, 0x20E3})));
}

TEST_F(TransformTest, EscapeEmojiWrapsEachEmojiOnce) {
    const QString smile = fromUcs4({0x1F600});
    const QString man = fromUcs4({0x1F468});
    // Man, woman and girl joined by U+200D into one emoji. It starts with the same code point as
    // man, so a search for the short one also hits the long one.
    const QString family = fromUcs4({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    const QString thumb = fromUcs4({0x1F44D});
    // The thumb followed by a skin tone modifier; both code points must end up inside one tag.
    const QString thumbLight = fromUcs4({0x1F44D, 0x1F3FB});
    // A tag with another font face: an emoji inside it counts as wrapped although escapeEmoji did
    // not write the tag.
    const QString other = QStringLiteral("<font face=\"Other\">");
    const std::pair<QString, QString> cases[] = {
        {"no emoji here", "no emoji here"},
        {"", ""},
        {"a" + smile + "b", "a" + wrapped(smile) + "b"},
        {smile + smile, wrapped(smile) + wrapped(smile)},
        // Already wrapped places stay; the others are wrapped.
        {other + smile + kClose + " " + smile, other + smile + kClose + " " + wrapped(smile)},
        {"<span>" + smile + "</span>", "<span>" + smile + "</span>"},
        // A longer emoji is wrapped whole; the shorter one inside it is not wrapped apart.
        {family + " and " + man, wrapped(family) + " and " + wrapped(man)},
        {man + " and " + family, wrapped(man) + " and " + wrapped(family)},
        {thumbLight + thumb, wrapped(thumbLight) + wrapped(thumb)},
        // Emoji are wrapped as written, with or without their U+FE0F.
        {fromUcs4({0x263A, 0xFE0F}) + "!", wrapped(fromUcs4({0x263A, 0xFE0F})) + "!"},
        {fromUcs4({0x2A, 0x20E3}), wrapped(fromUcs4({0x2A, 0x20E3}))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transform::escapeEmoji(c.first), c.second) << c.first.toStdString();
    // Escaping twice changes nothing more.
    const QString once = Transform::escapeEmoji(family + smile + man);
    EXPECT_EQ(Transform::escapeEmoji(once), once);
}

TEST_F(TransformTest, StandaloneMonthName) {
    // Months count from 1, and the long form is the default.
    EXPECT_EQ(Transform::standaloneMonthName(1), "January");
    EXPECT_EQ(Transform::standaloneMonthName(12, QLocale::ShortFormat), "Dec");
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(Transform::standaloneMonthName(1), "Janvier");
    // The escapes are the UTF-8 bytes of é. A hex escape runs on over every hex digit that
    // follows; the v ends it here.
    EXPECT_EQ(Transform::standaloneMonthName(2), QString::fromUtf8("F\xC3\xA9vrier"));
}

TEST_F(TransformTest, ZeroPadAndDigits) {
    // The second argument is a minimum width: 1234 at width 2 is not cut.
    EXPECT_EQ(Transform::numberToStringZeroPad(7, 3), "007");
    EXPECT_EQ(Transform::numberToStringZeroPad(1234, 2), "1234");
    EXPECT_EQ(Transform::numberToStringZeroPad(5, 0), "5");
    // The sign is not counted, and 0 has one digit. INT_MIN is the edge case: its positive
    // counterpart, 2147483648, does not fit in an int, so simply negating it would overflow.
    const std::pair<int, int> digits[] = {
        {7, 1}, {10, 2}, {999, 3}, {1000, 4}, {INT_MAX, 10}, {0, 1}, {-45, 2}, {INT_MIN, 10},
    };
    for (const auto& c : digits)
        EXPECT_EQ(Transform::countDigits(c.first), c.second) << c.first;
}
