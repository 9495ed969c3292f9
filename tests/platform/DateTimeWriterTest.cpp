#include "platform/DateTimeWriter.h"

#include "platform/LocaleFormats.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QTime Times[] = {
    QTime(0, 0, 1), QTime(0, 59, 59), QTime(1, 2, 3), QTime(9, 5, 3, 42), QTime(10, 0, 0), QTime(11, 59, 59),
    QTime(12, 0, 0), QTime(12, 30, 5), QTime(13, 7, 8), QTime(19, 10, 10), QTime(23, 59, 59, 999),
};

// The regional formats of many languages, some with a 12-hour clock, words, quotes, or digits
// other than 0-9: what the writer does not write itself must still come out as the locale's.
TEST(DateTimeWriter, WritesWhatTheLocaleWrites)
{
    const char *names[] = {"ru_RU", "en_US", "en_GB", "de_DE", "fr_FR", "fr_CA", "pt_PT", "es_ES", "it_IT",
                           "nl_NL", "fi_FI", "da_DK", "pl_PL", "uk_UA", "bg_BG", "ja_JP", "ko_KR", "zh_CN",
                           "zh_TW", "ar_EG", "fa_IR", "hi_IN", "bn_BD", "th_TH", "he_IL", "tr_TR", "C"};
    const QDate dates[] = {QDate(2026, 12, 15), QDate(2026, 12, 15), QDate(2027, 1, 1), QDate(1999, 2, 28)};
    for (const char *name : names) {
        const QLocale locale(QString::fromLatin1(name));
        const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
        const QString timeFormat = TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
        TDateTimeWriter writer(locale, dateFormat, timeFormat);
        for (const QTime &time : Times)
            EXPECT_EQ(writer.Time(time), locale.toString(time, timeFormat)) << name << " " << timeFormat.toStdString();
        for (const QDate &date : dates)
            EXPECT_EQ(writer.Date(date), locale.toString(date, dateFormat)) << name;
    }
}

// The format's own grammar: quotes, doubled quotes, runs longer than a field, letters that are
// text, and the fields left to the locale.
TEST(DateTimeWriter, ReadsTheFormatAsTheLocaleDoes)
{
    const QLocale locale(u"ru_RU"_s);
    const QString formats[] = {
        u"HH:mm:ss"_s, u"H:m:s"_s, u"hh.mm"_s, u"hhh:mmm:sss"_s, u"HH 'h' mm 'min'"_s, u"'o''clock' H"_s,
        u"''HH''"_s, u"HH 'unclosed"_s, u"'"_s, u"HH 'ч'. mm"_s, u"Hxmxs"_s, u"h:mm AP"_s, u"HH:mm:ss.zzz"_s,
        u"ap h"_s, u"HH:mm t"_s, u"HH d"_s, u""_s,
    };
    for (const QString &format : formats) {
        TDateTimeWriter writer(locale, u"dd.MM.yyyy"_s, format);
        for (const QTime &time : Times)
            EXPECT_EQ(writer.Time(time), locale.toString(time, format)) << format.toStdString();
    }
}

TEST(DateTimeWriter, MidnightShowsTheDateAloneAndNoDateShowsNothing)
{
    TDateTimeWriter writer(QLocale(u"ru_RU"_s), u"dd.MM.yyyy"_s, u"HH:mm:ss"_s);
    EXPECT_EQ(writer.DateTime(QDate(2026, 3, 8), QTime(0, 0)), u"08.03.2026"_s);
    EXPECT_EQ(writer.DateTime(QDate(2026, 3, 8), QTime(0, 0, 1)), u"08.03.2026 00:00:01"_s);
    EXPECT_EQ(writer.DateTime(QDate(2026, 3, 8), QTime()), u"08.03.2026"_s);
    EXPECT_EQ(writer.DateTime(QDate(2026, 3, 9), QTime(17, 4, 5)), u"09.03.2026 17:04:05"_s);
    EXPECT_EQ(writer.DateTime(QDate(), QTime(17, 4, 5)), QString());
}

// The test programs run under C.UTF-8: the writer without arguments follows the system's.
TEST(DateTimeWriter, DefaultsToTheSystemsFormats)
{
    TDateTimeWriter writer;
    EXPECT_EQ(writer.DateTime(QDate(2015, 12, 14), QTime(9, 5, 3)),
              FormatShortDate(QDate(2015, 12, 14)) + u' ' + FormatLongTime(QTime(9, 5, 3)));
}

} // namespace
