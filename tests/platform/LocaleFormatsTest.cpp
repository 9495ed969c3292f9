/*
 * Tests the locale helpers: stripping the time-zone field from Qt long time formats, finding the
 * separator after the hour, and reporting the system formats under C.UTF-8. They also cover log
 * time stamps with fixed full stops and milliseconds, and prefix matching that ignores case. Most
 * tests walk a table of input and expected output and stream the input on failure. The prefix
 * cases run as a value-parameterized suite with a PrintTo, so failures show readable strings.
 */
#include "platform/LocaleFormats.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// Long time formats as Qt's locale data has them, with the zone in every position it takes.
TEST(LocaleFormats, TimeZoneFieldIsDroppedWithWhatJoinedIt)
{
    // The zone goes together with the blank, brackets or comma that joined it, so "h:mm:ss AP, t"
    // becomes "h:mm:ss AP". A format with no zone comes back unchanged.
    const std::vector<std::pair<QString, QString>> rows{
        {u"HH:mm:ss t"_s, u"HH:mm:ss"_s},
        {u"H:mm:ss (t)"_s, u"H:mm:ss"_s},
        {u"APh:mm:ss [t]"_s, u"APh:mm:ss"_s},
        {u"h:mm:ss AP, t"_s, u"h:mm:ss AP"_s},
        {u"t HH:mm:ss"_s, u"HH:mm:ss"_s},
        {u"t APh:mm:ss"_s, u"APh:mm:ss"_s},
        {u"HH:mm:ss tttt"_s, u"HH:mm:ss"_s},
        {u"'Klock' H.mm:ss (t)"_s, u"'Klock' H.mm:ss"_s},
        // A "t" inside a quoted word is text, not the zone.
        {u"HH 'ut' mm t"_s, u"HH 'ut' mm"_s},
        {u"H:mm:ss 'ч'. t"_s, u"H:mm:ss 'ч'."_s},
        {u"'o''t' HH:mm"_s, u"'o''t' HH:mm"_s},
        {u"HH:mm:ss"_s, u"HH:mm:ss"_s},
    };
    for (const auto &[format, expected] : rows)
        EXPECT_EQ(TimeFormatWithoutZone(format), expected) << format.toStdString();
}

TEST(LocaleFormats, TimeSeparatorFollowsTheHour)
{
    // The expected separator is the character right after the hour field. In "'h' HH.mm" the
    // quoted h is skipped and HH is followed by '.'. Where no punctuation follows an hour, ':' is
    // expected.
    const std::vector<std::pair<QString, QChar>> rows{
        {u"HH:mm:ss"_s, u':'},
        {u"HH.mm.ss"_s, u'.'},
        {u"AP h:mm:ss"_s, u':'},
        {u"'h' HH.mm"_s, u'.'},          // the quoted "h" is not the hour
        {u"H 'h' mm 'min' ss 's'"_s, u':'},   // a blank is no separator
        {u"H時mm分ss秒"_s, u':'},        // nor a word
        {u"mm:ss"_s, u':'},              // no hour at all
    };
    for (const auto &[format, expected] : rows)
        EXPECT_EQ(TimeSeparatorOf(format), expected) << format.toStdString();
}

// The test programs run under C.UTF-8.
TEST(LocaleFormats, SystemLocaleFormatsHaveNoZone)
{
    EXPECT_EQ(LongTimeFormat(), u"HH:mm:ss"_s);
    EXPECT_EQ(TimeSeparator(), u':');
    // The 42 milliseconds are dropped and each field is zero-padded, giving "09:05:03".
    EXPECT_EQ(FormatLongTime(QTime(9, 5, 3, 42)), u"09:05:03"_s);
    EXPECT_EQ(ShortDateFormat(), u"d MMM yyyy"_s);
    EXPECT_EQ(FormatShortDate(QDate(2015, 12, 14)), u"14 Dec 2015"_s);
}

TEST(LocaleFormats, LogTimeStampHasFixedFullStopsAndMilliseconds)
{
    // The date fields are always day.month.year joined by full stops, and milliseconds always take
    // three digits: 5 ms shows as ".005".
    const std::vector<std::pair<QDateTime, QString>> rows{
        {QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3, 42)), u"14.12.2015 09:05:03.042"_s},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), u"01.01.2000 00:00:00.000"_s},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), u"29.02.2024 23:59:59.999"_s},
        {QDateTime(QDate(2024, 7, 1), QTime(13, 0, 0, 5)), u"01.07.2024 13:00:00.005"_s},
    };
    for (const auto &[time, expected] : rows)
        EXPECT_EQ(FormatLogTimeStamp(time), expected);

    // TimeSeparator is escaped before it goes into the pattern, because a '.' would otherwise
    // match any character.
    const QRegularExpression pattern(u"^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d%1\\d\\d%1\\d\\d\\.\\d{3}$"_s
                                         .arg(QRegularExpression::escape(QString(TimeSeparator()))));
    // The current time cannot be known ahead, so only the shape of its stamp is checked.
    const QString now = FormatLogTimeStamp(QDateTime::currentDateTime());
    EXPECT_TRUE(pattern.match(now).hasMatch()) << now.toStdString();
}

struct TPrefixCase {
    const char16_t *Candidate;
    const char16_t *Prefix;
    bool Matches;
};

// Lets gtest print a case as "candidate / prefix" instead of raw pointer values.
void PrintTo(const TPrefixCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.Candidate).toStdString() << " / " << QString::fromUtf16(c.Prefix).toStdString();
}

class PrefixSearch : public ::testing::TestWithParam<TPrefixCase> {};

TEST_P(PrefixSearch, ComparesTheCandidatesFirstCharactersIgnoringCase)
{
    const QString candidate = QString::fromUtf16(GetParam().Candidate);
    const QString prefix = QString::fromUtf16(GetParam().Prefix);
    EXPECT_EQ(StartsWithIgnoringCase(candidate, prefix), GetParam().Matches)
        << candidate.toStdString() << " / " << prefix.toStdString();
}

// An empty prefix always matches, even on an empty candidate. A candidate shorter than the prefix
// never matches. Cyrillic letters, ё included, match across case, but "é" never matches "e".
INSTANTIATE_TEST_SUITE_P(Logins, PrefixSearch, ::testing::Values(
    TPrefixCase{u"abcdef", u"ab", true},
    TPrefixCase{u"ABCDEF", u"ab", true},
    TPrefixCase{u"Abc", u"aB", true},
    TPrefixCase{u"aBc", u"AB", true},
    TPrefixCase{u"ab", u"ab", true},
    TPrefixCase{u"a", u"ab", false},          // shorter than the prefix
    TPrefixCase{u"", u"a", false},
    TPrefixCase{u"xab", u"ab", false},        // found inside, not at the start
    TPrefixCase{u"ba", u"ab", false},
    TPrefixCase{u"anything", u"", true},
    TPrefixCase{u"", u"", true},
    TPrefixCase{u"Иванов", u"иВА", true},
    TPrefixCase{u"ёлка", u"Ё", true},
    TPrefixCase{u"Петров", u"пи", false},
    TPrefixCase{u"étage", u"eta", false}));   // case is ignored, accents are not

}
