// Loading the connection's parameter list from its file.
#include "data/sql/SqlConnection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QStringEncoder>
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct TFileCase {
    const char *Label;
    QByteArray Bytes;
};

QByteArray Encoded(QStringConverter::Encoding encoding, const QString &text, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

const QString Sample = u"DriverID=MySQL\r\nServer=хост\nUser_Name=Пётр\rPassword=p=1;'x'\r\n"_s;

class ParamFile : public testing::TestWithParam<TFileCase> {};

TEST_P(ParamFile, ReadsEveryEncodingAndLineEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ZeltaroDB.ini"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().Bytes);
    file.close();

    TSqlConnection connection;
    connection.Params() = QStringList{u"CharacterSet=cp1251"_s, u"ReadTimeout=1000"_s};
    connection.LoadParamsFromFile(path);
    EXPECT_EQ(connection.Params(),
              (QStringList{u"DriverID=MySQL"_s, u"Server=хост"_s, u"User_Name=Пётр"_s, u"Password=p=1;'x'"_s}));
    // The file replaced the list: the earlier lines are gone.
    EXPECT_FALSE(connection.HasParam(u"CharacterSet"_s));
    EXPECT_EQ(connection.Param(u"password"_s), u"p=1;'x'"_s);
    EXPECT_EQ(connection.Param(u"SERVER"_s), u"хост"_s);
}

// The test locale is C.UTF-8, so a file without a mark is read as UTF-8.
INSTANTIATE_TEST_SUITE_P(Encodings, ParamFile, testing::Values(
    TFileCase{"no mark", Encoded(QStringConverter::Utf8, Sample, false)},
    TFileCase{"UTF-8 mark", Encoded(QStringConverter::Utf8, Sample, true)},
    TFileCase{"UTF-16 LE mark", Encoded(QStringConverter::Utf16LE, Sample, true)},
    TFileCase{"UTF-16 BE mark", Encoded(QStringConverter::Utf16BE, Sample, true)}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(ParamFileErrors, UnopenableFileNamesThePathAndKeepsTheList)
{
    QTemporaryDir dir;
    for (const QString &path : {dir.filePath(u"absent/ZeltaroDB.ini"_s), dir.path()}) {
        TSqlConnection connection;
        connection.Params() = QStringList{u"CharacterSet=cp1251"_s};
        const auto e = ExpectThrow<EInOutError>([&] { connection.LoadParamsFromFile(path); },
                                                "LoadParamsFromFile of " + path.toStdString());
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->Message().contains(u'"' + path + u'"')) << e->what();
        EXPECT_NE(e->ErrorCode(), 0);
        EXPECT_EQ(connection.Params(), QStringList{u"CharacterSet=cp1251"_s});
    }
}

TEST(ParamNames, MatchWithoutRegardToCaseAndOnlyWholeNames)
{
    TSqlConnection connection;
    connection.Params() = QStringList{u"ServerX=a"_s, u"server=b"_s, u"Port="_s};
    EXPECT_EQ(connection.Param(u"Server"_s), u"b"_s);
    EXPECT_TRUE(connection.HasParam(u"PORT"_s));
    EXPECT_EQ(connection.Param(u"Port"_s), QString());
    EXPECT_FALSE(connection.HasParam(u"Database"_s));
}

} // namespace
