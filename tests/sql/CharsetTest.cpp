// Conversion between Unicode and the sets a connection may use.
#include "data/sql/CharsetConverter.h"
#include "data/sql/SqlError.h"

#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct TCharsetCase {
    const char *Set;
    QString Text;
    QByteArray Bytes;
};

class Charset : public testing::TestWithParam<TCharsetCase> {};

TEST_P(Charset, ConvertsBothWays)
{
    const TCharsetCase &c = GetParam();
    TCharsetConverter converter(QString::fromLatin1(c.Set));
    EXPECT_EQ(converter.FromUnicode(c.Text), c.Bytes);
    EXPECT_EQ(converter.ToUnicode(c.Bytes), c.Text);
}

INSTANTIATE_TEST_SUITE_P(Sets, Charset, testing::Values(
    TCharsetCase{"cp1251", u"Привет, Ёж №1"_s, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xE6 \xB9" "1")},
    // MySQL's latin1 is Windows-1252: 0x80 is the euro sign, not a control character.
    TCharsetCase{"latin1", u"€ café"_s, QByteArray("\x80 caf\xE9")},
    TCharsetCase{"utf8mb4", u"a😀б"_s, QByteArray("a\xF0\x9F\x98\x80\xD0\xB1")},
    TCharsetCase{"UTF8", u"ж"_s, QByteArray("\xD0\xB6")},
    TCharsetCase{"utf8mb3", u"ж"_s, QByteArray("\xD0\xB6")},
    TCharsetCase{"koi8r", u"Жук"_s, QByteArray("\xF6\xD5\xCB")},
    TCharsetCase{"gbk", u"中文 x"_s, QByteArray("\xD6\xD0\xCE\xC4 x")},
    // MySQL's sjis has ASCII below 0x80: a backslash and a tilde stay themselves.
    TCharsetCase{"sjis", u"\\~ソ"_s, QByteArray("\\~\x83\x5C")}));

TEST(CharsetLimits, CharactersTheSetLacksBecomeQuestionMarks)
{
    TCharsetConverter cp1251(QStringLiteral("cp1251"));
    EXPECT_EQ(cp1251.FromUnicode(u"я😀中z"), QByteArray("\xFF??z"));
}

// The system's tables of sjis, gbk and big5 are wider than the server's: what only the system
// has is no character of the server's set.
TEST(CharsetLimits, CharactersOnlyTheSystemsTableHoldsBecomeQuestionMarks)
{
    const struct {
        const char *Set;
        QString Text;
        QByteArray Bytes;
    } cases[] = {
        {"sjis", u"№ソⅰ"_s, QByteArray("?\x83\x5C?")},
        {"gbk", u"€中"_s, QByteArray("?\xD6\xD0")},
        {"big5", u"€許║"_s, QByteArray("?\xB3\x5C?")},
    };
    for (const auto &c : cases) {
        TCharsetConverter converter(QString::fromLatin1(c.Set));
        EXPECT_EQ(converter.FromUnicode(c.Text), c.Bytes) << c.Set;
    }
}

// Half a surrogate pair is one character the set lacks; the character after it is kept.
TEST(CharsetLimits, LoneSurrogateCostsOnlyItself)
{
    for (const char *set : {"cp1251", "gbk"}) {
        TCharsetConverter converter(QString::fromLatin1(set));
        const QString text = u"a"_s + QChar(0xD83D) + u"'b"_s + QChar(0xDE00) + u"c"_s + QChar(0xD83D);
        EXPECT_EQ(converter.FromUnicode(text), QByteArray("a?'b?c?")) << set;
    }
}

// What a connection cannot hold is found before anything is converted: each character once, in
// the order it first appears; and it is exactly what FromUnicode would turn into '?'.
TEST(CharsetLimits, UnheldNamesWhatFromUnicodeWouldReplace)
{
    const QString loneHigh(QChar(0xD83D));
    const struct {
        const char *Set;
        QString Text;
        QList<char32_t> Unheld;
    } cases[] = {
        {"cp1251", u"Привет 😀 中 😀, € №"_s, {0x1F600, 0x4E2D}},
        {"cp1251", u"Ёжик, «кавычки» — тире"_s, {}},
        {"cp1251", u"❤️"_s, {0x2764, 0xFE0F}},
        {"cp1251", u"a"_s + loneHigh + u"b"_s, {0xD83D}},
        {"latin1", u"café ж"_s, {0x0436}},
        {"utf8mb4", u"😀中"_s + loneHigh, {0xD83D}},
        // The server's utf8 (utf8mb3) ends at U+FFFF.
        {"utf8mb3", u"ж中😀"_s, {0x1F600}},
        {"utf8", u"😀"_s, {0x1F600}},
        // What only the system's table holds is not held either.
        {"sjis", u"ソ№ⅰ"_s, {0x2116, 0x2170}},
        {"big5", u"許€║"_s, {0x20AC, 0x2551}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Set) + " " + c.Text.toStdString());
        TCharsetConverter converter(QString::fromLatin1(c.Set));
        EXPECT_EQ(converter.Unheld(c.Text), c.Unheld);
        // Character by character: held ones are not '?', unheld ones are. (The UTF-8 sets
        // write every character; there the server is what lacks the rest.)
        if (QString::fromLatin1(c.Set).startsWith(u"utf8"_s))
            continue;
        for (qsizetype i = 0; i < c.Text.size(); ++i) {
            qsizetype size = 1;
            if (c.Text[i].isHighSurrogate() && i + 1 < c.Text.size() && c.Text[i + 1].isLowSurrogate())
                size = 2;
            const QStringView one = QStringView(c.Text).mid(i, size);
            const char32_t code = size == 2 ? QChar::surrogateToUcs4(one[0], one[1]) : one[0].unicode();
            EXPECT_EQ(converter.FromUnicode(one) == "?", c.Unheld.contains(code)) << uint(code);
            i += size - 1;
        }
    }
}

// The server's sjis writes the backslash as 0x815F, which has no other meaning in that set.
TEST(CharsetLimits, SjisFullWidthBackslashCodeIsTheBackslash)
{
    TCharsetConverter sjis(QStringLiteral("sjis"));
    EXPECT_EQ(sjis.ToUnicode(QByteArray("a\x81\x5F\x5C~")), u"a\\\\~"_s);
}

TEST(CharsetLimits, UndefinedBytesBecomeReplacementCharacters)
{
    TCharsetConverter cp1251(QStringLiteral("cp1251"));
    EXPECT_EQ(cp1251.ToUnicode(QByteArray("a\x98z")), u"a\uFFFDz"_s);
    TCharsetConverter gbk(QStringLiteral("gbk"));
    EXPECT_EQ(gbk.ToUnicode(QByteArray("x\xD6")), u"x\uFFFD"_s);   // cut-off pair
}

TEST(CharsetLimits, UnknownSetIsAClearError)
{
    const auto e = ExpectThrow<EDatabaseError>([] { TCharsetConverter converter(QStringLiteral("klingon8")); },
                                               "a converter for klingon8");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->Message().contains(u"klingon8")) << e->what();
}

} // namespace
