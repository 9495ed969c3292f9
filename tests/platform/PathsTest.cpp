/*
 * Tests the path helpers: joining the console folder onto a data folder, choosing the user data
 * folder from XDG_DATA_HOME or HOME, and splitting a file name into folder and name. It also
 * covers adding a default extension, naming the running executable, creating nested folders, and
 * reading the executable's version. Tests that touch the environment or the disk work inside a
 * TTempHome. Most checks are tables or value-parameterized suites, each with a PrintTo that quotes
 * the input.
 */
#include "platform/Paths.h"
#include "platform/Version.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct THomeCase {
    const char *Folder;
    const char *Expected;
};

// Quoting the folder makes the empty case show as "" in test names and failures.
void PrintTo(const THomeCase &c, std::ostream *os) { *os << '"' << c.Folder << '"'; }

class HomePathJoin : public ::testing::TestWithParam<THomeCase> {};

TEST_P(HomePathJoin, AddsOneSeparatorAndTheConsoleFolder)
{
    EXPECT_EQ(HomePathFor(QString::fromUtf8(GetParam().Folder)), QString::fromUtf8(GetParam().Expected));
}

// A separator is added only when the folder does not already end in one, and a backslash counts as
// one. "C:" and "" get none, so "" yields the relative "Zeltaro/". Every result ends in '/'.
INSTANTIATE_TEST_SUITE_P(Folders, HomePathJoin, ::testing::Values(
    THomeCase{"/home/anna/.local/share", "/home/anna/.local/share/Zeltaro/"},
    THomeCase{"/home/anna/.local/share/", "/home/anna/.local/share/Zeltaro/"},
    THomeCase{"C:\\Users\\anna\\AppData\\Roaming\\", "C:\\Users\\anna\\AppData\\Roaming\\Zeltaro/"},
    THomeCase{"C:", "C:Zeltaro/"},
    THomeCase{"/", "/Zeltaro/"},
    THomeCase{"", "Zeltaro/"}));

TEST(UserAppDataFolder, PrefersXdgDataHomeThenFallsBackToHome)
{
    TTempHome home;
    // Right after the temporary home is set up, the data folder is the one it names.
    EXPECT_EQ(UserAppDataFolder(), home.DataHome());

    // A set value is returned as it is, whether or not the folder exists.
    qputenv("XDG_DATA_HOME", "/srv/elsewhere/data");
    EXPECT_EQ(UserAppDataFolder(), QStringLiteral("/srv/elsewhere/data"));

    // An empty variable counts as unset, as the desktop treats it.
    qputenv("XDG_DATA_HOME", "");
    EXPECT_EQ(UserAppDataFolder(), home.Path() + QStringLiteral("/.local/share"));

    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserAppDataFolder(), home.Path() + QStringLiteral("/.local/share"));

    // With HOME gone too, the result is empty, and joining onto it gives a relative path.
    qunsetenv("HOME");
    EXPECT_EQ(UserAppDataFolder(), QString());
    EXPECT_EQ(HomePathFor(UserAppDataFolder()), QStringLiteral("Zeltaro/"));
}

struct TSplitCase {
    const char *FileName;
    const char *Path;
    const char *Name;
};

void PrintTo(const TSplitCase &c, std::ostream *os) { *os << '"' << c.FileName << '"'; }

class FileNameSplit : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(FileNameSplit, FolderKeepsItsSeparatorAndNameIsTheRest)
{
    const QString fileName = QString::fromUtf8(GetParam().FileName);
    EXPECT_EQ(ExtractFilePath(fileName), QString::fromUtf8(GetParam().Path));
    EXPECT_EQ(ExtractFileName(fileName), QString::fromUtf8(GetParam().Name));
}

// The folder keeps its trailing slash, so folder plus name gives back the input: "/Zeltaro" splits
// into "/" and "Zeltaro". A name ending in '/' leaves an empty name.
INSTANTIATE_TEST_SUITE_P(Paths, FileNameSplit, ::testing::Values(
    TSplitCase{"/usr/lib/zeltaro/Zeltaro", "/usr/lib/zeltaro/", "Zeltaro"},
    TSplitCase{"Zeltaro", "", "Zeltaro"},
    TSplitCase{"/Zeltaro", "/", "Zeltaro"},
    TSplitCase{"/opt/zeltaro/", "/opt/zeltaro/", ""},
    // A colon is part of a Linux file name, not a drive separator.
    TSplitCase{"/opt/build:2/Zeltaro", "/opt/build:2/", "Zeltaro"},
    TSplitCase{"/home/анна/Программы/Zeltaro", "/home/анна/Программы/", "Zeltaro"}));

TEST(WithDefaultExtension, AddedOnlyToANameWithoutOne)
{
    // The extension is passed without a dot and added after one. Only a dot in the last name
    // counts, and a leading dot as in ".hidden" already counts as an extension.
    const std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("/snd/ding"), QStringLiteral("/snd/ding.Wav")},
        {QStringLiteral("/snd/ding.wav"), QStringLiteral("/snd/ding.wav")},
        {QStringLiteral("/snd/ding.mp3"), QStringLiteral("/snd/ding.mp3")},
        {QStringLiteral("/snd/звонок.tar.gz"), QStringLiteral("/snd/звонок.tar.gz")},
        // The folder's dot is not the file's extension.
        {QStringLiteral("/opt/snd.d/ding"), QStringLiteral("/opt/snd.d/ding.Wav")},
        {QStringLiteral("/snd/.hidden"), QStringLiteral("/snd/.hidden")},
        {QStringLiteral("ding"), QStringLiteral("ding.Wav")},
    };
    for (const auto &[name, expected] : rows)
        EXPECT_EQ(WithDefaultExtension(name, QStringLiteral("Wav")), expected) << name.toStdString();
    // An empty extension leaves the name as it is.
    EXPECT_EQ(WithDefaultExtension(QStringLiteral("/snd/ding"), QString()), QStringLiteral("/snd/ding"));
}

TEST(ExecutableFileName, IsTheRunningTestProgram)
{
    const QString exe = ExecutableFileName();
    EXPECT_TRUE(QFileInfo(exe).isAbsolute()) << exe.toStdString();
    EXPECT_EQ(exe, QCoreApplication::applicationFilePath());
    // This is the name of the test program's own binary.
    EXPECT_EQ(ExtractFileName(exe), QStringLiteral("PlatformTest"));
}

TEST(ForceDirectories, CreatesMissingParentsAndReportsNothing)
{
    TTempHome home;
    const QString deep = home.Path() + QStringLiteral("/a/b/c/Zeltaro/");
    ForceDirectories(deep);
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // A second call on an existing folder has nothing to create.
    ForceDirectories(deep);   // an existing folder is fine
    EXPECT_TRUE(QFileInfo(deep).isDir());

    const QString file = home.Path() + QStringLiteral("/plain-file");
    WriteLinesFile(file, {QStringLiteral("x")});
    const QString impossible = file + QStringLiteral("/Zeltaro/");
    // A plain file in the way makes creation fail quietly: nothing is thrown and nothing is made.
    EXPECT_NO_THROW(ForceDirectories(impossible));
    EXPECT_FALSE(QFileInfo::exists(impossible));
}

TEST(ExecutableVersion, IsTheProjectVersion)
{
    // The expected version is read from the top-level CMakeLists.txt, so the test follows every
    // version change without edits.
    QFile lists(SourceDir() + QStringLiteral("/CMakeLists.txt"));
    ASSERT_TRUE(lists.open(QIODevice::ReadOnly));
    const auto match = QRegularExpression(QStringLiteral(R"(project\(Zeltaro\s+VERSION\s+([0-9.]+))"))
                           .match(QString::fromUtf8(lists.readAll()));
    ASSERT_TRUE(match.hasMatch());
    QStringList parts = match.captured(1).split(u'.');
    // Missing parts count as zero: "1.4" becomes 1, 4, 0, 0.
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));

    const TFileVersion version = ExecutableVersion();
    EXPECT_EQ(version.Major, parts[0].toUInt());
    EXPECT_EQ(version.Minor, parts[1].toUInt());
    EXPECT_EQ(version.Release, parts[2].toUInt());
    EXPECT_EQ(version.Build, parts[3].toUInt());
}

}
