// Loading the connection's parameter list from its file.
#include "data/sql/SqlConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStringEncoder>
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/TestFiles.h"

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
    TFileCase{"UTF-16 BE mark", Encoded(QStringConverter::Utf16BE, Sample, true)},
    // From a Windows desktop, in its code page.
    TFileCase{"windows-1251", "DriverID=MySQL\r\nServer=\xF5\xEE\xF1\xF2\nUser_Name=\xCF\xB8\xF2\xF0\rPassword=p=1;'x'\r\n"}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(ParamFileErrors, UnopenableFileNamesThePathAndKeepsTheList)
{
    QTemporaryDir dir;
    for (const QString &path : {dir.filePath(u"absent/ZeltaroDB.ini"_s), dir.filePath(u"ZeltaroDB.ini/"_s)}) {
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

// A name that is there but is no parameter file: a FIFO no one writes (which held start-up for
// good), a link to a device without end (which grew the program to gigabytes), a folder, a file
// of megabytes, a NUL in a value (which cut it short), bytes in no encoding. The file's error
// names it and why; the connection then refuses to open with that reason, without a word to the
// client library: it neither connects to the library's defaults nor repairs their failure as a
// lost server, and fires no error event. A file that loads afterwards lifts the refusal.
TEST(ParamFileErrors, AFileThatIsNoParameterFileLeavesTheConnectionRefusingToOpen)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"fifo.ini"_s);
    const TFifo waiter(fifo);
    const QString zero = dir.filePath(u"zero.ini"_s);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero));
    const QString folder = dir.filePath(u"folder.ini"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString large = dir.filePath(u"large.ini"_s);
    PlantFile(large, "DriverID=MySQL\r\nServer=db\r\n" + QByteArray(64 * 1024, '#'));
    const QString nul = dir.filePath(u"nul.ini"_s);
    PlantFile(nul, QByteArray("DriverID=MySQL\r\nPassword=se\0cret\r\n", 34));
    const QString notText = dir.filePath(u"nottext.ini"_s);
    PlantFile(notText, "DriverID=MySQL\r\nPassword=\x98\xC8\r\n");
    const QString good = dir.filePath(u"good.ini"_s);
    const QByteArray goodBytes = "DriverID=MySQL\r\nServer=127.0.0.1\r\nPort=" + QByteArray::number(ClosedPort()) + "\r\n";
    PlantFile(good, goodBytes);

    const struct {
        QString Path;
        QString Error;
        QString Reason;
    } cases[] = {
        {fifo, u"Cannot open file \"%1\". Not a plain file"_s, u"Not a plain file"_s},
        {zero, u"Cannot open file \"%1\". Not a plain file"_s, u"Not a plain file"_s},
        {folder, u"Cannot open file \"%1\". File access denied"_s, u"File access denied"_s},
        {large, u"Cannot open file \"%1\". File too large: more than 65536 bytes"_s, u"File too large: more than 65536 bytes"_s},
        {nul, u"Cannot use file \"%1\". Line 2 holds a NUL character, at which its value would end"_s,
         u"Line 2 holds a NUL character, at which its value would end"_s},
        {notText, u"Cannot use file \"%1\". Not text in UTF-8 or windows-1251"_s, u"Not text in UTF-8 or windows-1251"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        TSqlConnection connection;
        // The built-in list, pointed where nothing answers: a connection that tried would fail,
        // fire its event and repair.
        connection.Params() = QStringList{u"CharacterSet=cp1251"_s, u"DriverID=MySQL"_s, u"Server=127.0.0.1"_s,
                                          u"Port=%1"_s.arg(ClosedPort())};
        connection.VendorLib = SystemClientLibrary();
        connection.Reconnect.DelayMs = 0;
        TSqlEvents events;
        events.Watch(connection);

        const auto loadError = ExpectThrow<EInOutError>([&] { connection.LoadParamsFromFile(c.Path); }, "loading");
        if (loadError) {
            EXPECT_EQ(loadError->Message(), c.Error.arg(c.Path));
        }
        EXPECT_EQ(connection.Params(), QStringList());

        const auto openError = ExpectThrow<EDatabaseError, EMySQLNativeException>([&] { connection.Open(); }, "opening");
        if (openError) {
            EXPECT_EQ(openError->Message(),
                      u"Not connected: the connection parameter file \"%1\" is not usable (%2)"_s.arg(c.Path, c.Reason));
        }
        EXPECT_FALSE(connection.Connected());
        EXPECT_EQ(events.Lines, QStringList());
        EXPECT_EQ(events.BusyCalls, 0) << "the client library was called";

        connection.LoadParamsFromFile(good);
        EXPECT_EQ(connection.Params(), QString::fromLatin1(goodBytes).split(u"\r\n"_s, Qt::SkipEmptyParts));
        // Now it tries the server the file names, which is not there.
        const auto after = ExpectThrow<EMySQLNativeException>([&] { connection.Open(); }, "opening after a good file");
        if (after) {
            EXPECT_EQ(after->ErrorCode(), 2003u) << after->what();
        }
    }
    EXPECT_FALSE(waiter.Waited()) << "loading waited on the FIFO";
    EXPECT_EQ(QFileInfo(zero).symLinkTarget(), u"/dev/zero"_s);
}

} // namespace
