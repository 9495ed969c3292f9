// The Windows layer under Wine: the per-user folder and the executable's path, the Run key in
// the registry, the character sets through the system's code pages, the console's text files in
// the ANSI code page, the file errors, the loader, the sound and the tray.
#include "platform/Autostart.h"
#include "platform/CharsetCodec.h"
#include "platform/Exception.h"
#include "platform/FileIo.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/SharedLibrary.h"
#include "platform/SoundPlayer.h"
#include "platform/TextFile.h"
#include "platform/TrayHost.h"
#include "platform/windows/CodePageCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

using namespace Qt::StringLiterals;

namespace {

// Compared as std::string so that a failed EXPECT_EQ prints both texts readably in its message.
std::string Text(const QString &s) { return s.toStdString(); }

// The executable's folder with native backslashes and a closing backslash, the same form
// ExtractFilePath gives for the executable's path, so a file name can be appended directly.
QString ExeFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + u'\\';
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // A marker in place of empty bytes, so an unreadable file never compares equal to an expected
    // empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The error a call raises, or an empty one with the test failed.
template <class F>
std::optional<EInOutError> InOutErrorOf(F call)
{
    try {
        call();
    } catch (const EInOutError &e) {
        // Returned by copy, so the caller can still read Message and ErrorCode after the try block
        // has ended.
        return e;
    } catch (const std::exception &e) {
        // Another std::exception fails the test here but is not rethrown, so the caller's
        // ASSERT_TRUE on the empty result ends the case.
        ADD_FAILURE() << "another error: " << e.what();
        return std::nullopt;
    }
    // Reached only when the call returned normally.
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- folders and paths

TEST(WindowsFolders, PerUserFolderIsTheShellsRoamingApplicationData)
{
    wchar_t path[MAX_PATH] = {};
    // SHGFP_TYPE_CURRENT asks for the folder's present location, not its default one, so the
    // expectation follows the Wine prefix as it is set up.
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)));
    const QString expected = QString::fromWCharArray(path);
    EXPECT_EQ(Text(UserAppDataFolder()), Text(expected));
    // The home folder is the per-user folder with Zeltaro and a closing backslash appended.
    EXPECT_EQ(Text(HomePathFor(UserAppDataFolder())), Text(expected + u"\\Zeltaro\\"_s));
}

TEST(WindowsFolders, HomePathJoinsWithABackslashUnlessTheFolderEndsInASeparator)
{
    // The added part always ends in a backslash; a folder ending in a backslash, a slash or a
    // colon is joined without one, so "D:" gives the drive-relative "D:Zeltaro\", and an empty
    // folder gets no leading separator.
    const struct {
        QString Folder, Home;
    } cases[] = {
        {u"C:\\Users\\a\\AppData\\Roaming"_s, u"C:\\Users\\a\\AppData\\Roaming\\Zeltaro\\"_s},
        {u"C:\\Data\\"_s, u"C:\\Data\\Zeltaro\\"_s},
        {u"C:/Data/"_s, u"C:/Data/Zeltaro\\"_s},
        {u"D:"_s, u"D:Zeltaro\\"_s},
        {QString(), u"Zeltaro\\"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text(HomePathFor(c.Folder)), Text(c.Home)) << Text(c.Folder);
}

TEST(WindowsFolders, FolderPartEndsAtTheLastBackslashSlashOrColon)
{
    // The folder part keeps its closing separator, so folder plus file gives the path back; with
    // no separator at all the whole path is the file name and the folder is empty.
    const struct {
        QString Path, Folder, File;
    } cases[] = {
        {u"C:\\Program Files\\Zeltaro\\Zeltaro.exe"_s, u"C:\\Program Files\\Zeltaro\\"_s, u"Zeltaro.exe"_s},
        {u"C:Zeltaro.exe"_s, u"C:"_s, u"Zeltaro.exe"_s},
        {u"C:/Zeltaro/Sound/Alert.wav"_s, u"C:/Zeltaro/Sound/"_s, u"Alert.wav"_s},
        {u"\\\\server\\share\\a.ini"_s, u"\\\\server\\share\\"_s, u"a.ini"_s},
        {u"Zeltaro.exe"_s, QString(), u"Zeltaro.exe"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Text(ExtractFilePath(c.Path)), Text(c.Folder)) << Text(c.Path);
        EXPECT_EQ(Text(ExtractFileName(c.Path)), Text(c.File)) << Text(c.Path);
    }
}

TEST(WindowsFolders, ExecutableIsTheRunningModuleWithItsDrive)
{
    const QString exe = ExecutableFileName();
    EXPECT_EQ(Text(exe), Text(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
    EXPECT_TRUE(exe.endsWith(u"\\WindowsPlatformTest.exe"_s, Qt::CaseInsensitive)) << Text(exe);
    // Characters 1 and 2 being ":\" show a full path on a drive, neither a relative path nor a UNC
    // one.
    EXPECT_EQ(exe.mid(1, 2), u":\\"_s) << Text(exe);
    EXPECT_EQ(Text(ExtractFilePath(exe)), Text(ExeFolder()));
}

// ---------------------------------------------------------------- the Run key

class WindowsAutostart : public testing::Test {
protected:
    // A value of the test's own, so that the console's is never touched.
    const QString Name = u"ZeltaroTest%1"_s.arg(GetCurrentProcessId());
    // Kept as a member so the registry calls get a wide name that lives as long as the fixture.
    const std::wstring WName = Name.toStdWString();
    static constexpr wchar_t RunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

    // Deletes the test's value whether or not the case wrote it; a missing key or value is passed
    // over, so TearDown itself never fails.
    void TearDown() override
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, RunKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, WName.c_str());
            RegCloseKey(key);
        }
    }

    // The value's type and text; type 0 when there is none.
    std::pair<DWORD, QString> Value() const
    {
        wchar_t data[1024] = {};
        // The size is in bytes, as RegGetValueW takes it; a value too long for the buffer fails
        // the call and reads as no value.
        DWORD size = sizeof data, type = 0;
        // RRF_NOEXPAND leaves an expandable string unexpanded, so the text compared is the text as
        // it was stored.
        if (RegGetValueW(HKEY_CURRENT_USER, RunKey, WName.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) != ERROR_SUCCESS)
            return {0, QString()};
        return {type, QString::fromWCharArray(data)};
    }
};

TEST_F(WindowsAutostart, WritesTheExecutablesPathAsAStringValue)
{
    const QString exe = u"C:\\Program Files\\Zeltaro\\Zeltaro.exe"_s;
    RegisterAutostart(Name, exe);
    const auto [type, text] = Value();
    // A plain REG_SZ, not an expandable string.
    EXPECT_EQ(type, DWORD(REG_SZ));
    // No quotes and no arguments, blanks and all.
    EXPECT_EQ(Text(text), Text(exe));
    // The path names the hive in full, followed by the Run key and the value's name.
    EXPECT_EQ(Text(AutostartEntryPath(Name)), Text(u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\"_s + Name));
}

TEST_F(WindowsAutostart, AnExistingValueIsNeverChanged)
{
    RegisterAutostart(Name, u"C:\\Old\\Zeltaro.exe"_s);
    // A second registration with another path must leave the first value as it stands.
    RegisterAutostart(Name, u"C:\\New\\Zeltaro.exe"_s);
    EXPECT_EQ(Text(Value().second), "C:\\Old\\Zeltaro.exe");
}

// ---------------------------------------------------------------- code pages

TEST(WindowsCodePages, EverySetHasTheCodePageThatStandsForIt)
{
    const struct {
        const char *Name;
        unsigned Page;
    } cases[] = {
        {"CP1251", 1251}, {"cp1251", 1251}, {"CP1252", 1252}, {"UTF-8", 65001}, {"KOI8-R", 20866},
        {"KOI8-U", 21866}, {"CP866", 866}, {"CP850", 850}, {"ISO-8859-2", 28592}, {"ISO-8859-13", 28603},
        {"CP932", 932}, {"GBK", 936}, {"GB18030", 54936}, {"BIG5", 950}, {"EUC-KR", 51949},
        {"MACINTOSH", 10000}, {"TIS-620", 874}, {"ASCII", 20127},
        // No code page of the system's stands for these.
        {"ARMSCII-8", 0}, {"GEORGIAN-PS", 0}, {"EUC-JP-MS", 0}, {"", 0},
    };
    // Names match without regard to case (CP1251 and cp1251 both give 1251); a set with no system
    // code page, the empty name included, gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(CodePageOfCharset(c.Name), c.Page) << c.Name;
    // With no code page there is no codec either: the call returns null, not some other set.
    EXPECT_EQ(OpenCharsetCodec("ARMSCII-8"), nullptr);
}

TEST(WindowsCodePages, BytesDecodeAloneOrStartALongerCharacter)
{
    const auto cp1251 = OpenCharsetCodec("CP1251");
    const auto cp932 = OpenCharsetCodec("CP932");
    ASSERT_TRUE(cp1251 && cp932);
    char16_t unit = 0;
    // In code page 1251, 0xC0 is the capital А and 0xB9 the numero sign, each a whole character on
    // its own.
    EXPECT_EQ(cp1251->DecodeByte(0xC0, unit), TCharsetCodec::TByte::Character);
    EXPECT_EQ(unit, u'А');
    EXPECT_EQ(cp1251->DecodeByte(0xB9, unit), TCharsetCodec::TByte::Character);
    EXPECT_EQ(unit, u'№');
    // 0x82 opens a two-byte character in CP932, so alone it yields Lead and no character; a plain
    // ASCII byte after it still decodes alone.
    EXPECT_EQ(cp932->DecodeByte(0x82, unit), TCharsetCodec::TByte::Lead);
    EXPECT_EQ(cp932->DecodeByte('A', unit), TCharsetCodec::TByte::Character);
    EXPECT_EQ(unit, u'A');
}

TEST(WindowsCodePages, CutOffAndUndefinedSequencesBecomeOneReplacementPerByte)
{
    const auto cp932 = OpenCharsetCodec("CP932");
    ASSERT_TRUE(cp932);
    // "あ" then a lead byte cut off at the end.
    EXPECT_EQ(Text(cp932->Decode("\x82\xA0x\x82", 4)), Text(u"あx\uFFFD"_s));
    const auto utf8 = OpenCharsetCodec("UTF-8");
    ASSERT_TRUE(utf8);
    // 0xFF and 0xFE never occur in UTF-8, so each becomes a U+FFFD of its own; the literal is
    // split so that b is not taken as one more hex digit of the escape.
    EXPECT_EQ(Text(utf8->Decode("a\xFF\xFE" "b", 4)), Text(u"a\uFFFD\uFFFDb"_s));
}

TEST(WindowsCodePages, CharactersTheSetLacksAreRefusedNotFittedToANeighbour)
{
    const auto koi8r = OpenCharsetCodec("KOI8-R");
    const auto cp1252 = OpenCharsetCodec("CP1252");
    ASSERT_TRUE(koi8r && cp1252);
    // Ж is 0xF6 and ж is 0xD6 in KOI8-R; € and the emoji are missing, and each becomes one '?',
    // the emoji too, though it takes two UTF-16 units.
    EXPECT_EQ(koi8r->Encode(u"Ж€😀ж"), QByteArray("\xF6??\xD6"));
    // A missing character comes back as an empty optional rather than '?', so a caller can tell a
    // refusal from a real question mark.
    EXPECT_FALSE(koi8r->EncodeCharacter(U'€').has_value());
    EXPECT_EQ(koi8r->EncodeCharacter(U'Ж'), QByteArray("\xF6"));
    // The system's best fit would write "e" for "ё" and "A" for "Ā": neither is that letter.
    EXPECT_FALSE(cp1252->EncodeCharacter(U'ё').has_value());
    // Ā is missing from CP1252 and becomes '?', while é is 0xE9.
    EXPECT_EQ(cp1252->Encode(u"Āé"), QByteArray("?\xE9"));
    // Half a surrogate pair is one character the set lacks.
    EXPECT_EQ(cp1252->Encode(QStringView(u"a\xD800" "b")), QByteArray("a?b"));
}

// ---------------------------------------------------------------- the ANSI code page

class WindowsTextFiles : public testing::Test {
protected:
    // A fresh folder for each case, removed with the fixture, so no file carries over from one
    // case to the next.
    QTemporaryDir Dir;
    // Native backslashes, since the file layer under test is handed Windows paths.
    QString Path(const QString &name) const { return QDir::toNativeSeparators(Dir.filePath(name)); }
};

TEST_F(WindowsTextFiles, TheTestRunsUnderARussianAnsiCodePage)
{
    // Everything below depends on it: the test's environment sets a Russian locale for Wine.
    ASSERT_EQ(GetACP(), 1251u);
    // windows-1251 is the name LocalEncodingName gives for code page 1251.
    EXPECT_EQ(Text(LocalEncodingName()), "windows-1251");
}

TEST_F(WindowsTextFiles, SettingsAreWrittenAndReadInTheAnsiCodePageWithCrLf)
{
    // Checked again in each case, since a case can run alone under a gtest filter and the expected
    // bytes below are in code page 1251.
    ASSERT_EQ(GetACP(), 1251u);
    const QString file = Path(u"Zeltaro.ini"_s);
    WriteTextFileLines(file, {u"Администратор"_s, u"01"_s, u"C:\\Звуки\\Alert.wav"_s});
    // Each Cyrillic letter is one byte in code page 1251, and every line ends in CR LF, the last
    // one included.
    EXPECT_EQ(FileBytes(file), QByteArray("\xC0\xE4\xEC\xE8\xED\xE8\xF1\xF2\xF0\xE0\xF2\xEE\xF0\r\n01\r\nC:\\\xC7\xE2\xF3\xEA\xE8\\Alert.wav\r\n"));
    EXPECT_EQ(ReadTextFileLines(file, 4096), (QStringList{u"Администратор"_s, u"01"_s, u"C:\\Звуки\\Alert.wav"_s}));
}

TEST_F(WindowsTextFiles, LogLinesAreAppendedInTheAnsiCodePage)
{
    ASSERT_EQ(GetACP(), 1251u);
    const QString file = Path(u"Zeltaro.log"_s);
    AppendTextFileLine(file, u"16.12.2026 09:05:03.042 Запуск"_s);
    AppendTextFileLine(file, u"Завершение"_s);
    // The second call adds after the first line's CR LF, so the earlier line is neither
    // overwritten nor cut.
    EXPECT_EQ(FileBytes(file), QByteArray("16.12.2026 09:05:03.042 \xC7\xE0\xEF\xF3\xF1\xEA\r\n\xC7\xE0\xE2\xE5\xF0\xF8\xE5\xED\xE8\xE5\r\n"));
}

// ---------------------------------------------------------------- file errors

TEST_F(WindowsTextFiles, FileErrorsInTheirShortWordingOrWithTheSystemsNumber)
{
    const QString missing = Path(u"missing.ini"_s);
    auto e = InOutErrorOf([&] { ReadFileBytes(missing, 100); });
    ASSERT_TRUE(e);
    EXPECT_EQ(Text(e->Message()), "File not found");

    // The folder "no folder" does not exist, which is reported as "Invalid filename" and not as
    // "File not found".
    e = InOutErrorOf([&] { ReadFileBytes(Path(u"no folder\\x.ini"_s), 100); });
    ASSERT_TRUE(e);
    EXPECT_EQ(Text(e->Message()), "Invalid filename");

    // A folder is refused as the system refuses it, and counts as a file nothing can mend.
    e = InOutErrorOf([&] { ReadFileBytes(QDir::toNativeSeparators(Dir.path()), 100); });
    ASSERT_TRUE(e);
    EXPECT_EQ(Text(e->Message()), "File access denied");
    EXPECT_TRUE(IsUnusableFile(*e));

    // Writing over a folder fails in the same wording as reading it.
    e = InOutErrorOf([&] { WriteTextFileLines(QDir::toNativeSeparators(Dir.path()), {u"x"_s}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(Text(e->Message()), "File access denied");
}

TEST_F(WindowsTextFiles, ALogHeldByAnotherWriterIsRefusedAtOnce)
{
    const QString file = Path(u"Zeltaro.log"_s);
    const std::wstring name = file.toStdWString();
    // FILE_SHARE_READ only: this handle lets readers in but no other writer, so the append meets a
    // sharing violation.
    HANDLE other = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const auto e = InOutErrorOf([&] { AppendTextFileLine(file, u"x"_s); });
    // Closed before any ASSERT can leave the case early, so the handle never keeps the file held
    // past the check.
    CloseHandle(other);
    ASSERT_TRUE(e);
    EXPECT_EQ(Text(e->Message()), "I/O error 32");   // ERROR_SHARING_VIOLATION
    // ErrorCode holds the system's number itself, so callers can test it without reading the
    // message.
    EXPECT_EQ(e->ErrorCode(), 32);
    // Once the other writer has gone, the line goes in.
    AppendTextFileLine(file, u"x"_s);
    // One line only: the refused append wrote nothing, and CREATE_ALWAYS had left the file empty.
    EXPECT_EQ(FileBytes(file), QByteArray("x\r\n"));
}

TEST_F(WindowsTextFiles, AReplaceThatFailsLeavesTheOldFileAndNoOtherBehind)
{
    const QString file = Path(u"Zeltaro.ini"_s);
    WriteTextFileLines(file, {u"old"_s});
    // A reader that lets nobody delete or rename the file stands in the new one's way.
    const std::wstring name = file.toStdWString();
    HANDLE reader = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The reader shares write access, so writing into the file in place would succeed; the
    // expected error shows the write replaces the file, which needs delete or rename access.
    const auto e = InOutErrorOf([&] { WriteTextFileLines(file, {u"new"_s}); });
    CloseHandle(reader);
    ASSERT_TRUE(e);
    EXPECT_EQ(FileBytes(file), QByteArray("old\r\n"));
    // Only the original is left in the folder: nothing written for the new content stays behind
    // after the failure.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{u"Zeltaro.ini"_s});
    // Once the reader has gone, the same replacement goes through.
    WriteTextFileLines(file, {u"new"_s});
    EXPECT_EQ(FileBytes(file), QByteArray("new\r\n"));
}

TEST_F(WindowsTextFiles, ADeviceIsNoPlainFile)
{
    // NUL names the null device; it is refused as no plain file instead of being read as empty.
    const auto e = InOutErrorOf([&] { ReadFileBytes(u"NUL"_s, 100); });
    ASSERT_TRUE(e);
    EXPECT_EQ(Text(e->Message()), "Not a plain file");
}

// ---------------------------------------------------------------- loader, sound, tray

TEST(WindowsLibrary, TheClientLibraryLoadsFromBesideTheExecutable)
{
    QString error;
    // Loaded by its full path beside the test's executable.
    void *library = LoadSharedLibrary(ExeFolder() + u"libmysql.dll"_s, error);
    ASSERT_NE(library, nullptr) << Text(error);
    EXPECT_NE(SharedLibraryFunction(library, "mysql_real_connect", error), nullptr);
    // A missing function gives null and fills error with a message.
    EXPECT_EQ(SharedLibraryFunction(library, "no_such_function", error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    UnloadSharedLibrary(library);

    // Cleared so that the check below proves the failed load wrote a message of its own, not the
    // earlier one.
    error.clear();
    EXPECT_EQ(LoadSharedLibrary(ExeFolder() + u"no-such.dll"_s, error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(WindowsSound, NothingPlaysForNoFileAMissingOneOrOneThatIsNoSound)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(u"notes.wav"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a sound at all");
    file.close();

    TSoundPlayer player;
    // No file name plays nothing and counts as no sound, not as an error.
    player.Play(QString());
    EXPECT_EQ(player.Status(), TSoundStatus::None);
    // A missing file and a file of text both end in Error, with nothing playing.
    player.Play(dir.filePath(u"missing.wav"_s));
    EXPECT_EQ(player.Status(), TSoundStatus::Error);
    EXPECT_FALSE(player.IsPlaying());
    player.Play(text);
    EXPECT_EQ(player.Status(), TSoundStatus::Error);
    EXPECT_FALSE(player.IsPlaying());
    // After a failed play, no file is reported as playing.
    EXPECT_TRUE(player.PlayingFile().isEmpty());
}

TEST(WindowsTray, TheNotificationAreaIsAlwaysThere)
{
    QObject owner;
    TTrayHost *host = NewTrayHost(&owner);
    // On Windows the host is the system's own notification area: it is known at once, and the icon
    // never waits for a tray to appear.
    EXPECT_TRUE(host->Known());
    EXPECT_EQ(host->Kind(), TTrayHostKind::System);
    EXPECT_FALSE(host->IconWaitsForTray());
}
