// `cmake --install` of this build into a temporary DESTDIR, with the package's prefix, and the
// tree it writes as a desktop sees it.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct TRun {
    int ExitCode = -1;
    bool Crashed = false;
    QString Out;
    QString Err;
};

TRun RunProgram(const QString &program, const QStringList &arguments,
         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        run.Err = u"could not run "_s + program + u": "_s + process.errorString();
        return run;
    }
    run.ExitCode = process.exitCode();
    run.Crashed = process.exitStatus() != QProcess::NormalExit;
    run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DestDir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DESTDIR"_s, DestDir.path());
        const TRun install = RunProgram(QStringLiteral(ZELTARO_CMAKE),
                                 {u"--install"_s, QStringLiteral(ZELTARO_BUILD_DIR), u"--prefix"_s, u"/usr"_s},
                                 environment);
        ASSERT_EQ(install.ExitCode, 0) << qPrintable(install.Out + install.Err);
        Usr = DestDir.path() + u"/usr/"_s;
    }

    // The installed program as a user's shell starts it, with nothing that Qt or the console
    // could fall back on: no display, no platform chosen, an empty home folder.
    TRun RunInstalled(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {u"QT_QPA_PLATFORM"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s,
                                    u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s,
                                    u"XDG_RUNTIME_DIR"_s})
            environment.remove(name);
        environment.insert(u"HOME"_s, Home.path());
        return RunProgram(Usr + u"bin/zeltaro"_s, arguments, environment);
    }

    QStringList HomeEntries() const
    {
        return QDir(Home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir DestDir;
    QTemporaryDir Home;
    QString Usr;
};

TEST_F(InstallTest, ExecutableLivesInItsOwnFolderWithTheLinksItLooksFor)
{
    const QFileInfo exe(Usr + u"lib/zeltaro/Zeltaro"_s);
    ASSERT_TRUE(exe.isFile());
    EXPECT_FALSE(exe.isSymLink());
    EXPECT_TRUE(exe.isExecutable());

    // bin/zeltaro is a link that stays inside the tree wherever the tree is put, so the program
    // still finds its real name (its title) and its folder.
    const QFileInfo bin(Usr + u"bin/zeltaro"_s);
    ASSERT_TRUE(bin.isSymLink());
    EXPECT_TRUE(std::filesystem::read_symlink(QFile::encodeName(bin.filePath()).toStdString()).is_relative());
    EXPECT_EQ(bin.canonicalFilePath(), exe.canonicalFilePath());

    // The connection file is the administrators' to write; the package only points at it.
    const QFileInfo ini(Usr + u"lib/zeltaro/ZeltaroDB.ini"_s);
    ASSERT_TRUE(ini.isSymLink());
    EXPECT_EQ(ini.symLinkTarget(), QStringLiteral(ZELTARO_CONNECTION_FILE));

    const QFileInfo sound(Usr + u"lib/zeltaro/Sound/Alert.wav"_s);
    ASSERT_TRUE(sound.isFile());
    QFile wav(sound.filePath());
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    EXPECT_TRUE(header.startsWith("RIFF") && header.mid(8, 8) == "WAVEfmt ") << header.toHex().constData();
    EXPECT_GT(sound.size(), 8000); // a sound one hears, not a header
}

TEST_F(InstallTest, ClientLibraryLinkLoadsTheSystemConnector)
{
    const QFileInfo link(Usr + u"lib/zeltaro/"_s + QStringLiteral(ZELTARO_CLIENT_LIBRARY_NAME));
    ASSERT_TRUE(link.isSymLink());
    EXPECT_EQ(link.canonicalFilePath(), QFileInfo(QStringLiteral(ZELTARO_CLIENT_LIBRARY)).canonicalFilePath());

    std::unique_ptr<void, int (*)(void *)> library(
        dlopen(QFile::encodeName(link.filePath()).constData(), RTLD_NOW | RTLD_LOCAL), dlclose);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library.get(), "mysql_real_connect"), nullptr);
}

TEST_F(InstallTest, DesktopEntryValidatesAndNamesTheProgramAndItsIcon)
{
    const QString entry = Usr + u"share/applications/zeltaro.desktop"_s;
    const TRun validate = RunProgram(QStringLiteral(DESKTOP_FILE_VALIDATE), {entry});
    EXPECT_EQ(validate.ExitCode, 0) << qPrintable(validate.Out + validate.Err);
    EXPECT_EQ(validate.Out + validate.Err, QString()) << "hints count as faults here";

    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : {u"Name=Техподдержка"_s, u"Exec=zeltaro"_s, u"Icon=zeltaro"_s,
                                u"StartupWMClass=Zeltaro"_s})
        EXPECT_TRUE(lines.contains(line)) << qPrintable(line);
    // Exec names a program that the tree holds.
    EXPECT_TRUE(QFileInfo(Usr + u"bin/zeltaro"_s).isExecutable());
}

TEST_F(InstallTest, IconAtEveryThemeSizeIsAPngOfThatSizeShowingTheTrayPicture)
{
    QImage previous;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QString file = Usr + u"share/icons/hicolor/%1x%1/apps/zeltaro.png"_s.arg(size);
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << qPrintable(reader.errorString());
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        // One drawing at every size: scaled to a common size, each looks like the one before.
        if (!previous.isNull()) {
            const QImage a = previous.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage b = image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            int close = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                    close += std::abs(p.alpha() - q.alpha()) < 64 && std::abs(p.green() - q.green()) < 64;
                }
            EXPECT_GT(close, 16 * 16 * 8 / 10);
        }
        previous = image;
    }
}

TEST_F(InstallTest, MetainfoValidatesAndPointsAtTheDesktopEntry)
{
    const QDir metainfo(Usr + u"share/metainfo"_s);
    const QStringList files = metainfo.entryList({u"*.metainfo.xml"_s}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const TRun validate = RunProgram(QStringLiteral(APPSTREAMCLI),
                              {u"validate"_s, u"--no-net"_s, u"--no-color"_s, metainfo.filePath(files.first())});
    EXPECT_EQ(validate.ExitCode, 0) << qPrintable(validate.Out + validate.Err);

    QFile file(metainfo.filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(u"<launchable type=\"desktop-id\">zeltaro.desktop</launchable>"_s));
    EXPECT_TRUE(text.contains(u"<release version=\"%1\""_s.arg(QStringLiteral(ZELTARO_VERSION))));
}

TEST_F(InstallTest, DocumentationShipsTheExampleConnectionFile)
{
    QFile example(Usr + u"share/doc/zeltaro/ZeltaroDB.ini.example"_s);
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(example.readAll());
    for (const QString &name : {u"DriverID=MySQL"_s, u"Server="_s, u"Database="_s, u"User_Name="_s, u"Password="_s})
        EXPECT_TRUE(text.contains(name)) << qPrintable(name);
    EXPECT_TRUE(QFileInfo(Usr + u"share/doc/zeltaro/copyright"_s).isFile());
    EXPECT_TRUE(QFileInfo(Usr + u"share/man/man1/zeltaro.1.gz"_s).isFile());
}

// Options that end the program do so before any window or file: without a display they would
// fail in the application object, and the empty home folder stays empty.
struct TOptionCase {
    const char *Name;
    QStringList Arguments;
    int ExitCode;
    const char *InOut; // expected on standard output, empty when nothing may be printed there
    const char *InErr; // expected on standard error, empty when nothing may be printed there
};

class InstallOptionTest : public InstallTest, public ::testing::WithParamInterface<TOptionCase> {};

TEST_P(InstallOptionTest, PrintsAndEndsWithoutWindowOrFile)
{
    const TOptionCase &c = GetParam();
    const TRun run = RunInstalled(c.Arguments);
    EXPECT_FALSE(run.Crashed);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << qPrintable(run.Err);
    if (*c.InOut)
        EXPECT_TRUE(run.Out.contains(QString::fromUtf8(c.InOut))) << qPrintable(run.Out);
    else
        EXPECT_EQ(run.Out, QString());
    if (*c.InErr)
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.InErr))) << qPrintable(run.Err);
    else
        EXPECT_EQ(run.Err, QString());
    EXPECT_EQ(HomeEntries(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Options, InstallOptionTest,
    ::testing::Values(
        TOptionCase{"Version", {u"--version"_s}, 0, "Zeltaro " ZELTARO_VERSION "\n", ""},
        TOptionCase{"VersionShort", {u"-v"_s}, 0, "Zeltaro " ZELTARO_VERSION "\n", ""},
        TOptionCase{"Help", {u"--help"_s}, 0, "--version", ""},
        TOptionCase{"HelpShort", {u"-h"_s}, 0, "--help", ""},
        // Qt's own options pass through to the application object.
        TOptionCase{"QtOptionThenVersion", {u"-platform"_s, u"xcb"_s, u"--version"_s}, 0, "Zeltaro", ""},
        TOptionCase{"UnknownLong", {u"--frobnicate"_s}, 2, "", "frobnicate"},
        TOptionCase{"UnknownShort", {u"-x"_s}, 2, "", "'x'"},
        TOptionCase{"UnknownBeforeHelp", {u"--frobnicate"_s, u"--help"_s}, 2, "", "frobnicate"},
        TOptionCase{"MissingValue", {u"-platform"_s}, 2, "", "platform"}),
    [](const ::testing::TestParamInfo<TOptionCase> &info) { return std::string(info.param.Name); });

} // namespace
