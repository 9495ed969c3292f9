#include "platform/Exception.h"
#include "platform/InOutError.h"
#include "platform/TextFile.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class TextFileTest : public ::testing::Test {
protected:
    QString File(const QString &name) const { return FHome.Path() + u'/' + name; }
    TTempHome FHome;
};

TEST_F(TextFileTest, WritesUtf8LinesEndedByCrLfWithoutByteOrderMark)
{
    const QString path = File(QStringLiteral("Zeltaro.ini"));
    WriteTextFileLines(path, {QStringLiteral("Администратор"), QStringLiteral("01"), QString()});
    EXPECT_EQ(FileBytes(path), QByteArray("\xD0\x90\xD0\xB4\xD0\xBC\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x81\xD1\x82"
                                          "\xD1\x80\xD0\xB0\xD1\x82\xD0\xBE\xD1\x80\r\n01\r\n\r\n"));

    // Overwriting with fewer lines leaves nothing of the old content behind.
    WriteTextFileLines(path, {QStringLiteral("x")});
    EXPECT_EQ(FileBytes(path), QByteArray("x\r\n"));
    WriteTextFileLines(path, {});
    EXPECT_EQ(FileBytes(path), QByteArray());
}

// The lines replace the old file whole: its permissions stay, a link to it stays a link, and
// a write that fails (here: no byte left on the file system) leaves it and nothing else.
TEST_F(TextFileTest, WritingReplacesTheOldFileOnlyWhenTheNewOneIsWhole)
{
    const QString folder = File(QStringLiteral("tiny"));
    TMountedFolder tiny(folder, TMountedFolder::TKind::Tiny);
    const QString path = folder + QStringLiteral("/Zeltaro.ini");
    WriteTextFileLines(path, {QStringLiteral("old")});
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QString link = folder + QStringLiteral("/link.ini");
    ASSERT_TRUE(QFile::link(path, link));

    WriteTextFileLines(link, {QStringLiteral("new")});
    EXPECT_EQ(FileBytes(path), QByteArray("new\r\n"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                           | QFileDevice::WriteUser | QFileDevice::ReadGroup);

    tiny.Fill();
    const auto error = ExpectThrow<EInOutError>([&] { WriteTextFileLines(path, {QString(5000, u'x')}); },
                                                "WriteTextFileLines on a full file system");
    if (error) {
        EXPECT_EQ(error->ErrorCode(), ENOSPC);
        EXPECT_EQ(error->Message(), QStringLiteral("Disk full"));
    }
    EXPECT_EQ(FileBytes(path), QByteArray("new\r\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("filler"), QStringLiteral("link.ini"), QStringLiteral("Zeltaro.ini")}));
}

struct TReadCase {
    const char *Name;
    QByteArray Bytes;
    QStringList Lines;
};

void PrintTo(const TReadCase &c, std::ostream *os) { *os << c.Name; }

class ReadLines : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ReadLines, SplitsAtCrLfOrLf)
{
    TTempHome home;
    const QString path = home.Path() + QStringLiteral("/lines.txt");
    WriteBytes(path, GetParam().Bytes);
    EXPECT_EQ(ReadTextFileLines(path), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadLines, ::testing::Values(
    TReadCase{"Empty", "", {}},
    TReadCase{"CrLf", "Anna\r\n02\r\n/snd/a.wav\r\n", {u"Anna"_s, u"02"_s, u"/snd/a.wav"_s}},
    TReadCase{"Lf", "Anna\n02\n/snd/a.wav\n", {u"Anna"_s, u"02"_s, u"/snd/a.wav"_s}},
    TReadCase{"Mixed", "a\r\nb\nc", {u"a"_s, u"b"_s, u"c"_s}},
    TReadCase{"LastLineWithoutBreak", "a\r\nb", {u"a"_s, u"b"_s}},
    TReadCase{"EmptyLines", "\r\n\n\r\n", {QString(), QString(), QString()}},
    TReadCase{"LoneCrIsACharacter", "a\rb\r\nc\r", {u"a\rb"_s, u"c\r"_s}},
    TReadCase{"CrBeforeCrLf", "a\r\r\n", {u"a\r"_s}},
    // An editor's byte-order mark names the encoding and is no part of the first line.
    TReadCase{"Utf8ByteOrderMarkDropped", "\xEF\xBB\xBFName\r\n01\r\n", {u"Name"_s, u"01"_s}},
    TReadCase{"Utf16ByteOrderMarkNamesTheEncoding", QByteArray("\xFF\xFE\x18\x04\r\0\n\0" "0\0" "2\0", 12), {u"\u0418"_s, u"02"_s}},
    TReadCase{"MarkInsideIsText", "a\r\n\xEF\xBB\xBF" "b", {u"a"_s, u"\uFEFFb"_s}},
    TReadCase{"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n", {u"Привет"_s}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(TextFileTest, WrittenLinesReadBackUnchanged)
{
    const QString path = File(QStringLiteral("round.txt"));
    const QStringList lines{QStringLiteral("Ёжик"), QString(), QStringLiteral("  spaced  "), QStringLiteral("tab\there")};
    WriteTextFileLines(path, lines);
    EXPECT_EQ(ReadTextFileLines(path), lines);
}

TEST_F(TextFileTest, AppendCreatesTheFileAndEndsEachEntry)
{
    const QString path = File(QStringLiteral("Zeltaro.log"));
    AppendTextFileLine(path, QStringLiteral("14.12.2015 09:05:03.042 Запуск"));
    AppendTextFileLine(path, QStringLiteral("first\nsecond"));
    EXPECT_EQ(FileBytes(path), QByteArray("14.12.2015 09:05:03.042 \xD0\x97\xD0\xB0\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA\r\n"
                                          "first\nsecond\r\n"));
    // An entry with a line break of its own spans two lines.
    EXPECT_EQ(ReadTextFileLines(path).size(), 3);
}

TEST_F(TextFileTest, AppendIsRefusedWhileAnotherWriterHoldsTheFile)
{
    const QString path = File(QStringLiteral("Zeltaro.log"));
    AppendTextFileLine(path, QStringLiteral("one"));

    const int other = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const auto error = ExpectThrow<EInOutError>([&] { AppendTextFileLine(path, QStringLiteral("two")); },
                                                "AppendTextFileLine to a held file");
    if (error) {
        EXPECT_EQ(error->ErrorCode(), EWOULDBLOCK);
        EXPECT_EQ(error->Message(), QStringLiteral("I/O error %1").arg(EWOULDBLOCK));
    }
    EXPECT_EQ(FileBytes(path), QByteArray("one\r\n"));
    // Reading is never held up by a writer.
    EXPECT_EQ(ReadTextFileLines(path), QStringList{QStringLiteral("one")});
    ::close(other);

    AppendTextFileLine(path, QStringLiteral("three"));
    EXPECT_EQ(FileBytes(path), QByteArray("one\r\nthree\r\n"));
}

// Each row names a real situation the operations below meet.
TEST(TextFileFailures, EveryOperationRaisesTheSystemsError)
{
    TTempHome home;
    const QString missingFile = home.Path() + QStringLiteral("/missing.ini");
    const QString missingFolder = home.Path() + QStringLiteral("/no-such-folder/Zeltaro.log");
    const QString folder = home.Path() + QStringLiteral("/a-folder");
    QDir().mkpath(folder);
    const QString plainFile = home.Path() + QStringLiteral("/plain");
    WriteLinesFile(plainFile, {QStringLiteral("x")});
    const QString underFile = plainFile + QStringLiteral("/Zeltaro.log");
    const QString full = QStringLiteral("/dev/full");   // writes to it fail with ENOSPC, even for root
    // A name longer than any the system takes, and a folder that is a link to itself.
    const QString tooLong = home.Path() + u'/' + QString(300, u'ж');
    const QString loop = home.Path() + QStringLiteral("/loop");
    ASSERT_TRUE(QFile::link(loop, loop));
    const QString inLoop = loop + QStringLiteral("/Zeltaro.log");
    const QStringList one{QStringLiteral("line")};

    struct TRow {
        const char *What;
        std::function<void()> Operation;
        int ErrorNumber;
        QString Message;
    };
    const std::vector<TRow> rows{
        {"read missing file", [&] { ReadTextFileLines(missingFile); }, ENOENT, u"File not found"_s},
        {"read in missing folder", [&] { ReadTextFileLines(missingFolder); }, ENOENT, u"File not found"_s},
        {"read a folder", [&] { ReadTextFileLines(folder); }, EISDIR, u"File access denied"_s},
        {"read under a file", [&] { ReadTextFileLines(underFile); }, ENOTDIR, u"Invalid filename"_s},
        {"write in missing folder", [&] { WriteTextFileLines(missingFolder, one); }, ENOENT, u"File not found"_s},
        {"write a folder", [&] { WriteTextFileLines(folder, one); }, EISDIR, u"File access denied"_s},
        {"write a full disk", [&] { WriteTextFileLines(full, one); }, ENOSPC, u"Disk full"_s},
        {"append in missing folder", [&] { AppendTextFileLine(missingFolder, u"x"_s); }, ENOENT, u"File not found"_s},
        {"append to a folder", [&] { AppendTextFileLine(folder, u"x"_s); }, EISDIR, u"File access denied"_s},
        {"append to a full disk", [&] { AppendTextFileLine(full, u"x"_s); }, ENOSPC, u"Disk full"_s},
        {"read a name too long", [&] { ReadTextFileLines(tooLong); }, ENAMETOOLONG, u"Invalid filename"_s},
        {"write a name too long", [&] { WriteTextFileLines(tooLong, one); }, ENAMETOOLONG, u"Invalid filename"_s},
        // No short wording for this one: the number.
        {"append in a looping folder", [&] { AppendTextFileLine(inLoop, u"x"_s); }, ELOOP, u"I/O error %1"_s.arg(ELOOP)},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.What);
        const auto error = ExpectThrow<EInOutError>(row.Operation);
        if (!error)
            continue;   // reported; the other rows still run
        EXPECT_EQ(error->ErrorCode(), row.ErrorNumber);
        EXPECT_EQ(error->Message(), row.Message);
        // The guard shows what() when it meets a plain std::exception; both must agree.
        EXPECT_EQ(QString::fromUtf8(error->what()), row.Message);
    }
    EXPECT_FALSE(QFile::exists(missingFile));
    EXPECT_FALSE(QFile::exists(missingFolder));
}

TEST(LocalEncoding, IsUtf8AndKeepsAByteOrderMark)
{
    EXPECT_EQ(EncodeLocal(QStringLiteral("Ёж")), QByteArray("\xD0\x81\xD0\xB6"));
    EXPECT_EQ(DecodeLocal(QByteArray("\xD0\x81\xD0\xB6")), QStringLiteral("Ёж"));
    EXPECT_EQ(DecodeLocal(QByteArray("\xEF\xBB\xBF" "a")), QStringLiteral("\uFEFFa"));
    EXPECT_FALSE(EncodeLocal(QStringLiteral("a")).startsWith("\xEF\xBB\xBF"));
}

}
