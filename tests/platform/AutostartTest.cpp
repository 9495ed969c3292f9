// GLib first: its headers use names that Qt defines as macros.
#include <glib.h>

#include "platform/Autostart.h"
#include "platform/Exception.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <ostream>
#include <memory>

namespace {

// The name under test; the tests expect it both as the entry's file name, Zeltaro.desktop, and as
// the entry's Name key.
const QString KName = QStringLiteral("Zeltaro");

// Writes the bytes exactly as given, replacing any old content. An ASSERT failing here returns
// only from this helper, so the calling test carries on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Deleter for TGString, so each string GLib returns is released with g_free when the holder goes
// out of scope.
struct TGFree {
    void operator()(gpointer p) const { g_free(p); }
};
using TGString = std::unique_ptr<gchar, TGFree>;

// What a desktop launcher makes of the entry: GLib reads the key file, splits Exec like a
// shell and resolves the field codes. Any of these steps failing fails the test.
struct TLaunchedEntry {
    QString Type;
    QString Name;
    QStringList Argv;
};

// Reads Type, Name and Exec from the "Desktop Entry" group, splits Exec into arguments, then turns
// each "%%" back into "%". A key that is missing comes back as an empty string, and the failed
// EXPECT fails the test.
TLaunchedEntry LaunchAsDesktopWould(const QString &path)
{
    TLaunchedEntry entry;
    GKeyFile *keys = g_key_file_new();
    GError *error = nullptr;
    const bool loaded = g_key_file_load_from_file(keys, QFile::encodeName(path).constData(), G_KEY_FILE_NONE, &error);
    EXPECT_TRUE(loaded) << (error ? error->message : "");
    g_clear_error(&error);
    // Shares `error` with the enclosing function and clears it after each read, so the next GLib
    // call starts with a null error as GLib requires.
    const auto get = [&](const char *key) {
        TGString value(g_key_file_get_string(keys, "Desktop Entry", key, &error));
        EXPECT_NE(value, nullptr) << key << ": " << (error ? error->message : "");
        g_clear_error(&error);
        return value ? QString::fromUtf8(value.get()) : QString();
    };
    entry.Type = get("Type");
    entry.Name = get("Name");
    const QByteArray exec = get("Exec").toUtf8();
    // The key file can be freed here because all three values are already held as QStrings.
    g_key_file_free(keys);

    gint argc = 0;
    gchar **argv = nullptr;
    // Undoes the shell quoting of Exec. For example, "/home/anna/My Programs/Zeltaro" in quotes
    // becomes one argument that keeps its space.
    const bool parsed = g_shell_parse_argv(exec.constData(), &argc, &argv, &error);
    EXPECT_TRUE(parsed) << exec.constData() << ": " << (error ? error->message : "");
    g_clear_error(&error);
    for (gint i = 0; i < argc; ++i) {
        const QString raw = QString::fromUtf8(argv[i]);
        QString argument;
        // Example: the Exec line "/tmp/100%%/Zeltaro %%f" comes out of the shell split unchanged,
        // and this loop turns it into /tmp/100%/Zeltaro %f.
        for (qsizetype k = 0; k < raw.size(); ++k) {
            if (raw[k] != u'%') {
                argument += raw[k];
                continue;
            }
            // Only "%%" may appear: anything else would be a field code that the launcher
            // replaces or drops.
            EXPECT_TRUE(k + 1 < raw.size() && raw[k + 1] == u'%') << raw.toStdString();
            argument += u'%';
            ++k;
        }
        entry.Argv.append(argument);
    }
    g_strfreev(argv);
    return entry;
}

// The first check uses the XDG_CONFIG_HOME that TTempHome sets up. An empty value is treated like
// an unset one and falls back to $HOME/.config. Any other value is used as it stands.
TEST(Autostart, EntryLivesInXdgConfigHomeElseHomeConfig)
{
    TTempHome home;
    EXPECT_EQ(AutostartEntryPath(KName), home.ConfigHome() + QStringLiteral("/autostart/Zeltaro.desktop"));
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(AutostartEntryPath(KName), home.Path() + QStringLiteral("/.config/autostart/Zeltaro.desktop"));
    qputenv("XDG_CONFIG_HOME", "/srv/conf");
    EXPECT_EQ(AutostartEntryPath(KName), QStringLiteral("/srv/conf/autostart/Zeltaro.desktop"));
}

// Before the call the autostart folder does not exist, so the call must create it as well as the
// file.
TEST(Autostart, FirstStartWritesAnEntryThatLaunchesTheExecutable)
{
    TTempHome home;
    const QString folder = home.ConfigHome() + QStringLiteral("/autostart");
    ASSERT_FALSE(QFileInfo::exists(folder));   // a new account has none

    RegisterAutostart(KName, QStringLiteral("/opt/zeltaro/Zeltaro"));

    const QString path = AutostartEntryPath(KName);
    const QByteArray bytes = FileBytes(path);
    EXPECT_TRUE(bytes.startsWith("[Desktop Entry]\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\nExec=\"/opt/zeltaro/Zeltaro\"\n")) << bytes.constData();
    const TLaunchedEntry entry = LaunchAsDesktopWould(path);
    EXPECT_EQ(entry.Type, QStringLiteral("Application"));
    EXPECT_EQ(entry.Name, KName);
    EXPECT_EQ(entry.Argv, QStringList{QStringLiteral("/opt/zeltaro/Zeltaro")});
}

TEST(Autostart, MissingConfigFolderIsCreatedWithItsParents)
{
    TTempHome home;
    qputenv("XDG_CONFIG_HOME", (home.Path() + QStringLiteral("/not/yet/there")).toUtf8());
    RegisterAutostart(KName, QStringLiteral("/opt/zeltaro/Zeltaro"));
    EXPECT_TRUE(QFileInfo(home.Path() + QStringLiteral("/not/yet/there/autostart/Zeltaro.desktop")).isFile());
}

// One parameter row: the executable path, and the Exec value expected byte for byte in the file.
struct TExecCase {
    const char *Executable;
    const char *ExecLine;   // exactly as written in the file
};

// Lets gtest name a failing row by its executable path instead of printing raw struct bytes.
void PrintTo(const TExecCase &c, std::ostream *os) { *os << c.Executable; }

class AutostartExec : public ::testing::TestWithParam<TExecCase> {};

TEST_P(AutostartExec, PathSurvivesQuotingAndEscaping)
{
    TTempHome home;
    const QString executable = QString::fromUtf8(GetParam().Executable);
    RegisterAutostart(KName, executable);

    const QString path = AutostartEntryPath(KName);
    const QByteArray expectedLine = QByteArray("\nExec=") + GetParam().ExecLine + '\n';
    EXPECT_TRUE(FileBytes(path).contains(expectedLine)) << FileBytes(path).constData();
    EXPECT_EQ(LaunchAsDesktopWould(path).Argv, QStringList{executable});
}

// The escaping has two layers. The key file turns "\\" into "\", then the shell split removes the
// "\" before a quote, so "\\"hi\\"" gives "hi" in quotes. "$" and the backtick are escaped so the
// shell does not expand them, "%" is doubled against field codes, and "'", ";" and "&" need
// nothing inside double quotes.
INSTANTIATE_TEST_SUITE_P(Paths, AutostartExec, ::testing::Values(
    TExecCase{"/home/anna/My Programs/Zeltaro", R"("/home/anna/My Programs/Zeltaro")"},
    TExecCase{R"(/tmp/say "hi"/Zeltaro)", R"("/tmp/say \\"hi\\"/Zeltaro")"},
    TExecCase{"/tmp/100%/Zeltaro %f", R"("/tmp/100%%/Zeltaro %%f")"},
    TExecCase{"/tmp/$HOME/`id`/Zeltaro", R"("/tmp/\\$HOME/\\`id\\`/Zeltaro")"},
    TExecCase{R"(/tmp/back\slash/Zeltaro)", R"("/tmp/back\\\\slash/Zeltaro")"},
    TExecCase{"/home/анна/Программы/Zeltaro", "\"/home/анна/Программы/Zeltaro\""},
    TExecCase{"/tmp/a'b;c&d/Zeltaro", R"("/tmp/a'b;c&d/Zeltaro")"}));

// The existing entry has CRLF line ends and a different Exec. It must still come back unchanged,
// byte for byte.
TEST(Autostart, ExistingEntryIsNeverTouched)
{
    TTempHome home;
    const QString path = AutostartEntryPath(KName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray theirs = "[Desktop Entry]\r\nType=Application\r\nExec=/usr/local/bin/other-zeltaro\r\n";
    WriteBytes(path, theirs);

    RegisterAutostart(KName, QStringLiteral("/opt/zeltaro/Zeltaro"));
    EXPECT_EQ(FileBytes(path), theirs);

    // Deleted, it is written again at the next start.
    QFile::remove(path);
    RegisterAutostart(KName, QStringLiteral("/opt/zeltaro/Zeltaro"));
    EXPECT_EQ(LaunchAsDesktopWould(path).Argv, QStringList{QStringLiteral("/opt/zeltaro/Zeltaro")});
}

// The link points at a file that does not exist. Registering must neither throw nor write through
// the link, so the link stays and its target is never created.
TEST(Autostart, DanglingLinkCountsAsAnExistingEntry)
{
    TTempHome home;
    const QString path = AutostartEntryPath(KName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString target = home.Path() + QStringLiteral("/gone.desktop");
    ASSERT_TRUE(QFile::link(target, path));

    EXPECT_NO_THROW(RegisterAutostart(KName, QStringLiteral("/opt/zeltaro/Zeltaro")));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Two blocked layouts: the config home itself is a file, or the autostart folder is a file. In
// both, no entry appears and no error is thrown.
TEST(Autostart, FolderThatCannotBeOpenedIsPassedOverSilently)
{
    TTempHome home;
    // Permission bits do not stop root; a regular file where a folder must be stops anyone.
    const QString blocker = home.Path() + QStringLiteral("/blocker");
    WriteLinesFile(blocker, {QStringLiteral("not a folder")});
    const QStringList configHomes{blocker, home.Path() + QStringLiteral("/conf")};
    // The second: the autostart folder itself is a file.
    QDir().mkpath(configHomes[1]);
    WriteLinesFile(configHomes[1] + QStringLiteral("/autostart"), {QStringLiteral("x")});

    for (const QString &configHome : configHomes) {
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        EXPECT_NO_THROW(RegisterAutostart(KName, QStringLiteral("/opt/zeltaro/Zeltaro"))) << configHome.toStdString();
        EXPECT_FALSE(QFileInfo::exists(AutostartEntryPath(KName))) << configHome.toStdString();
    }
    // The file standing where the autostart folder should be keeps its content.
    EXPECT_EQ(FileBytes(configHomes[1] + QStringLiteral("/autostart")), QByteArray("x"));
}

TEST(Autostart, RefusedWriteRaisesRegistryErrorAndLeavesNoEntry)
{
    TTempHome home;
    const QString path = AutostartEntryPath(KName);
    // A file-size limit of zero refuses every byte written, to root as well; the entry file
    // itself can still be created, so the write starts and then fails.
    struct rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going over the size limit makes write() fail with an error instead of
    // killing the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    const auto e = ExpectThrow<ERegistryError>([] { RegisterAutostart(KName, QStringLiteral("/opt/zeltaro/Zeltaro")); },
                                               "RegisterAutostart with every write refused");
    // The limit and the handler are restored right after the call and before any later step writes
    // a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    // If nothing was thrown, the empty string makes this comparison fail.
    EXPECT_EQ(e ? e->Message() : QString(), QStringLiteral("Failed to set data for 'Zeltaro'"));
    // A half-written entry would stand in the way of every later start.
    EXPECT_FALSE(QFileInfo::exists(path));
    // A second registration with writes allowed again succeeds, which shows the failed attempt
    // left nothing behind to block it.
    RegisterAutostart(KName, QStringLiteral("/opt/zeltaro/Zeltaro"));
    EXPECT_TRUE(FileBytes(path).contains("Exec=\"/opt/zeltaro/Zeltaro\""));
}

// With neither variable set there is no place for the entry. The path comes back empty, and
// nothing may be written relative to the current folder, which is what the check for a plain
// "autostart" in the current folder covers.
TEST(Autostart, NowhereToRegisterIsNotAnError)
{
    TTempHome home;
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("HOME");
    EXPECT_EQ(AutostartEntryPath(KName), QString());
    EXPECT_NO_THROW(RegisterAutostart(KName, QStringLiteral("/opt/zeltaro/Zeltaro")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("autostart")));
}

}
