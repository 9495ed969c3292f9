// Where the parameters of a statement are: the same places the server would read as code.
#include "data/sql/SqlParamScanner.h"

#include "tests/sql/SqlTestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct TScanCase {
    const char16_t *Text;
    QStringList Names;
};

QStringList NamesIn(const QString &text)
{
    QStringList names;
    for (const TParamRef &ref : ScanParams(text, TScanRules{.ServerVersion = 101100})) {
        EXPECT_EQ(text.mid(ref.Begin, ref.Length), QLatin1Char(':') + ref.Name);
        names << ref.Name;
    }
    return names;
}

class ParamScanner : public testing::TestWithParam<TScanCase> {};

TEST_P(ParamScanner, FindsParametersOnlyInCode)
{
    const TScanCase &c = GetParam();
    EXPECT_EQ(NamesIn(QString::fromUtf16(c.Text)), c.Names) << QString::fromUtf16(c.Text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ParamScanner, testing::Values(
    TScanCase{u"SELECT * FROM t WHERE a = :a AND b=:B_2", {u"a"_s, u"B_2"_s}},
    TScanCase{u"VALUES (:account,NOW(),0,1,:author,:Text)", {u"account"_s, u"author"_s, u"Text"_s}},
    TScanCase{u"SELECT ':no', \":no\", `:no` , :yes", {u"yes"_s}},
    TScanCase{u"SELECT 'it''s :no', 'a\\' :no', \"q\"\":no\" , :yes", {u"yes"_s}},
    TScanCase{u"SELECT `a``:no` , :yes", {u"yes"_s}},
    TScanCase{u"SELECT 1 -- :no\n, :yes # :no\n, /* :no \n :no */ :yes2", {u"yes"_s, u"yes2"_s}},
    // "--" without a blank after it is two minus signs to the server, not a comment.
    TScanCase{u"SELECT 1--:yes", {u"yes"_s}},
    TScanCase{u"SELECT a::b, @v:=1, '10:30', :x:y", {u"x"_s, u"y"_s}},
    TScanCase{u"SELECT :a, :A, :a", {u"a"_s, u"A"_s, u"a"_s}},
    TScanCase{u"SELECT :Имя", {u"Имя"_s}},
    TScanCase{u"SELECT 'unterminated :no", {}},
    TScanCase{u"SELECT 1 /* open :no", {}},
    TScanCase{u"SELECT :", {}},
    // The server runs the inside of these comments (when its version is at least the one
    // written), so parameters there are code; a version above any server's leaves a comment.
    TScanCase{u"SELECT 1 /*! + :a */, /*!50001 :b */, /*M! :c */, /*M!100000 :d */ :e", {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}},
    TScanCase{u"SELECT 1 /*!999999 :no */ /*M!999999 :no */, :yes", {u"yes"_s}},
    TScanCase{u"SELECT /*! ':no' */ :yes", {u"yes"_s}}));

// With NO_BACKSLASH_ESCAPES a backslash in a quoted text is itself, so the quote after it
// ends the text.
TEST(ParamScannerModes, BackslashFollowsTheSession)
{
    const QString text = u"SELECT 'a\\', :p, '\\' , :q"_s;
    QStringList names;
    for (const TParamRef &ref : ScanParams(text, TScanRules{.BackslashEscapes = false}))
        names << ref.Name;
    EXPECT_EQ(names, (QStringList{u"p"_s, u"q"_s}));
    names.clear();
    for (const TParamRef &ref : ScanParams(text))
        names << ref.Name;
    EXPECT_TRUE(names.isEmpty()) << names.join(u',').toStdString();   // the second text never ends
}

} // namespace
