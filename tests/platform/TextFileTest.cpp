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
#include <QStringDecoder>
#include <cstring>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The settings file's limit: as much as these tests ever read.
constexpr qint64 MaxBytes = 64 * 1024;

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
    EXPECT_EQ(ReadTextFileLines(path, MaxBytes), GetParam().Lines);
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
    TReadCase{"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n", {u"Привет"_s}},
    // As the console writes its files on a Russian Windows; "Пё" happens to be a UTF-8 pair.
    TReadCase{"Windows1251", "\xC8\xE2\xE0\xED\xEE\xE2 \xCF\xB8\xF2\xF0\r\n02\r\nC:\\\xC7\xE2\xF3\xEA\xE8\\\xB9 1.wav\r\n",
              {u"Иванов Пётр"_s, u"02"_s, u"C:\\Звуки\\№ 1.wav"_s}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(TextFileTest, WrittenLinesReadBackUnchanged)
{
    const QString path = File(QStringLiteral("round.txt"));
    const QStringList lines{QStringLiteral("Ёжик"), QString(), QStringLiteral("  spaced  "), QStringLiteral("tab\there")};
    WriteTextFileLines(path, lines);
    EXPECT_EQ(ReadTextFileLines(path, MaxBytes), lines);
}

TEST_F(TextFileTest, AppendCreatesTheFileAndEndsEachEntry)
{
    const QString path = File(QStringLiteral("Zeltaro.log"));
    AppendTextFileLine(path, QStringLiteral("14.12.2015 09:05:03.042 Запуск"));
    AppendTextFileLine(path, QStringLiteral("first\nsecond"));
    EXPECT_EQ(FileBytes(path), QByteArray("14.12.2015 09:05:03.042 \xD0\x97\xD0\xB0\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA\r\n"
                                          "first\nsecond\r\n"));
    // An entry with a line break of its own spans two lines.
    EXPECT_EQ(ReadTextFileLines(path, MaxBytes).size(), 3);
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
    EXPECT_EQ(ReadTextFileLines(path, MaxBytes), QStringList{QStringLiteral("one")});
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
    // A file system with no byte left; a full disk's device is no plain file and is refused as such.
    TMountedFolder tiny(home.Path() + QStringLiteral("/tiny"), TMountedFolder::TKind::Tiny);
    const QString full = home.Path() + QStringLiteral("/tiny/Zeltaro.log");
    tiny.Fill();
    const QString device = QStringLiteral("/dev/full");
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
        {"read missing file", [&] { ReadTextFileLines(missingFile, MaxBytes); }, ENOENT, u"File not found"_s},
        {"read in missing folder", [&] { ReadTextFileLines(missingFolder, MaxBytes); }, ENOENT, u"File not found"_s},
        {"read a folder", [&] { ReadTextFileLines(folder, MaxBytes); }, EISDIR, u"File access denied"_s},
        {"read under a file", [&] { ReadTextFileLines(underFile, MaxBytes); }, ENOTDIR, u"Invalid filename"_s},
        {"write in missing folder", [&] { WriteTextFileLines(missingFolder, one); }, ENOENT, u"File not found"_s},
        {"write a folder", [&] { WriteTextFileLines(folder, one); }, EISDIR, u"File access denied"_s},
        {"write a full disk", [&] { WriteTextFileLines(full, one); }, ENOSPC, u"Disk full"_s},
        {"append in missing folder", [&] { AppendTextFileLine(missingFolder, u"x"_s); }, ENOENT, u"File not found"_s},
        {"append to a folder", [&] { AppendTextFileLine(folder, u"x"_s); }, EISDIR, u"File access denied"_s},
        {"append to a full disk", [&] { AppendTextFileLine(full, u"x"_s); }, ENOSPC, u"Disk full"_s},
        {"read a device", [&] { ReadTextFileLines(device, MaxBytes); }, ENXIO, u"Not a plain file"_s},
        {"write a device", [&] { WriteTextFileLines(device, one); }, ENXIO, u"Not a plain file"_s},
        {"append to a device", [&] { AppendTextFileLine(device, u"x"_s); }, ENXIO, u"Not a plain file"_s},
        {"read a name too long", [&] { ReadTextFileLines(tooLong, MaxBytes); }, ENAMETOOLONG, u"Invalid filename"_s},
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


// What could not be read is never made up: these are not text in the encodings the file may be
// in, and saving what they would read as would write other characters than the file's.
TEST(TextFileFailures, BytesInNoEncodingOfTheFileAreRefused)
{
    TTempHome home;
    const QString path = home.Path() + QStringLiteral("/Zeltaro.ini");
    const QString notText = u"Not text in UTF-8 or windows-1251"_s;
    const struct {
        const char *Name;
        QByteArray Bytes;
        QString Message;
    } cases[] = {
        // UTF-8 cut off in its last character, or with one byte gone wrong: read as
        // windows-1251, every Cyrillic letter would come out as two others.
        {"utf8 cut off", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\r\n\xD0", notText},
        {"utf8 with a byte gone wrong", "\xD0\x98\xD0\xB2\xD0\xB0\xFF\xD0\xBD\xD0\xBE\xD0\xB2\r\n", notText},
        // The one byte windows-1251 does not define.
        {"undefined in windows-1251", "\xC8\xE2\x98\r\n", notText},
        {"utf16 with half a character", QByteArray("\xFF\xFE" "A\0" "B", 5),
         u"Not text in UTF-16LE, the encoding its byte-order mark names"_s},
        {"utf16 with half a surrogate pair", QByteArray("\xFE\xFF\0A\xD8\0", 6),
         u"Not text in UTF-16BE, the encoding its byte-order mark names"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(path, c.Bytes);
        const auto error = ExpectThrow<EInOutError>([&] { ReadTextFileLines(path, MaxBytes); });
        if (!error)
            continue;
        EXPECT_EQ(error->ErrorCode(), EILSEQ);
        EXPECT_EQ(error->Message(), c.Message);
        EXPECT_TRUE(IsUnusableFile(*error));
    }
}

// The code page's table of our own agrees with the system's converter for every byte.
TEST(LegacyEncoding, Windows1251IsReadAsTheSystemsConverterReadsIt)
{
    QStringDecoder system("windows-1251", QStringConverter::Flag::Stateless);
    ASSERT_TRUE(system.isValid()) << "Qt without ICU knows no windows-1251 to compare with";
    EXPECT_EQ(LegacyEncodingName(), u"windows-1251"_s);
    for (int code = 0x80; code <= 0xFF; ++code) {
        SCOPED_TRACE(code);
        // One byte of 0x80 and above alone is never UTF-8.
        const QByteArray bytes(1, char(code));
        const std::optional<QString> ours = DecodeTextFile(bytes);
        if (code == 0x98) {
            EXPECT_FALSE(ours.has_value());
            continue;
        }
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(*ours, system.decode(bytes));
    }
    // UTF-8 stays UTF-8, and a mark still names the encoding.
    EXPECT_EQ(DecodeTextFile("\xD0\x81\xD0\xB6"), u"Ёж"_s);
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF\xD0\x81"), u"Ё"_s);
}

// What is not a plain file is refused at once by every operation, nothing waits on it, and it
// is left as it was: a FIFO no one writes (which held a reader for good), a link to a device
// that never ends (which grew a reader to gigabytes) or swallows what it is given (which made
// a write "succeed" and lose the text), a socket, a folder.
TEST(PlainFilesOnly, WhatIsNotAPlainFileIsRefusedWithoutWaitingOnIt)
{
    TTempHome home;
    const QString fifo = home.Path() + u"/fifo"_s;
    const TFifo waiter(fifo);
    const QString zero = home.Path() + u"/zero"_s;
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero));
    const QString null = home.Path() + u"/null"_s;
    ASSERT_TRUE(QFile::link(u"/dev/null"_s, null));
    const QString folder = home.Path() + u"/folder"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString socketPath = home.Path() + u"/socket"_s;
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);

    const QStringList lines{u"Иванов"_s, u"02"_s};
    for (const QString &path : {fifo, zero, null, socketPath, folder}) {
        const bool isFolder = path == folder;
        const std::vector<std::pair<const char *, std::function<void()>>> operations{
            {"read", [&] { ReadTextFileLines(path, MaxBytes); }},
            {"replace", [&] { WriteTextFileLines(path, lines); }},
            {"append", [&] { AppendTextFileLine(path, u"entry"_s); }},
        };
        for (const auto &[what, operation] : operations) {
            SCOPED_TRACE(path.toStdString() + ": " + what);
            const auto error = ExpectThrow<EInOutError>(operation);
            if (!error)
                continue;
            EXPECT_EQ(error->ErrorCode(), isFolder ? EISDIR : ENXIO);
            EXPECT_EQ(error->Message(), isFolder ? u"File access denied"_s : u"Not a plain file"_s);
            EXPECT_TRUE(IsUnusableFile(*error));
        }
    }
    EXPECT_FALSE(waiter.Waited()) << "an operation waited on the FIFO";
    EXPECT_EQ(QFileInfo(fifo).isFile(), false);
    EXPECT_TRUE(QFileInfo::exists(fifo));
    EXPECT_EQ(QFileInfo(zero).symLinkTarget(), u"/dev/zero"_s);
    EXPECT_EQ(QFileInfo(null).symLinkTarget(), u"/dev/null"_s);
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{u"fifo"_s, u"folder"_s, u"null"_s, u"socket"_s, u"zero"_s}));
    ::close(listening);
}

// A file larger than its reader takes is damage: refused, whole or growing, without reading it.
TEST(PlainFilesOnly, AFileLargerThanItsReaderTakesIsRefused)
{
    TTempHome home;
    const QString path = home.Path() + u"/Zeltaro.ini"_s;
    const QByteArray line = "Иванов\r\n";
    QByteArray bytes = line.repeated(MaxBytes / line.size());
    bytes += QByteArray(MaxBytes - bytes.size(), 'x');
    WriteBytes(path, bytes);
    EXPECT_EQ(ReadTextFileLines(path, MaxBytes).size(), MaxBytes / line.size() + 1);

    const QString tooLarge = u"File too large: more than 65536 bytes"_s;
    WriteBytes(path, bytes + 'x');
    auto error = ExpectThrow<EInOutError>([&] { ReadTextFileLines(path, MaxBytes); }, "one byte more");
    if (error) {
        EXPECT_EQ(error->ErrorCode(), EFBIG);
        EXPECT_EQ(error->Message(), tooLarge);
        EXPECT_TRUE(IsUnusableFile(*error));
    }
    // Eight gigabytes that take no room: nothing of them is read.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 8LL << 30), 0);
    error = ExpectThrow<EInOutError>([&] { ReadTextFileLines(path, MaxBytes); }, "eight gigabytes");
    if (error) {
        EXPECT_EQ(error->Message(), tooLarge);
    }
}

}
