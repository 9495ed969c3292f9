// scripts/apt-mirror, which finds the archive package-check bootstraps its root from, run on
// apt source folders of the test's own (APT_CONFIG points apt-config at them). The hosts are
// under the reserved .invalid name: none of them is ever looked up.
#include "tests/support/TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct TMirrorRun {
    int ExitCode = -1;
    QString Out, Err;
};

// The script on a folder holding `files` (names relative to the etc folder: "sources.list",
// "sources.list.d/x.sources", ...).
TMirrorRun RunOn(const std::vector<std::pair<QString, QByteArray>> &files, const QStringList &suites)
{
    QTemporaryDir dir;
    const QString etc = dir.filePath(u"etc/"_s);
    PlantFile(etc + u"apt.conf.d/.keep"_s, {});
    PlantFile(etc + u"sources.list.d/.keep"_s, {});
    for (const auto &[name, bytes] : files)
        PlantFile(etc + name, bytes);
    PlantFile(dir.filePath(u"apt.conf"_s), "Dir::Etc \"" + etc.toUtf8() + "\";\n");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"APT_CONFIG"_s, dir.filePath(u"apt.conf"_s));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(u"bash"_s, QStringList{QStringLiteral(ZELTARO_SOURCE_DIR "/scripts/apt-mirror")} + suites);
    TMirrorRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        run.Err = u"did not finish: "_s + process.errorString();
        return run;
    }
    run.ExitCode = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

struct TMirrorCase {
    const char *Name;
    std::vector<std::pair<QString, QByteArray>> Files;
    QStringList Suites;
    QString Mirror;   // empty: no mirror, exit status 1
};

class AptMirror : public ::testing::TestWithParam<TMirrorCase> {};

TEST_P(AptMirror, FindsTheArchiveOfTheSuite)
{
    const TMirrorCase &c = GetParam();
    const TMirrorRun run = RunOn(c.Files, c.Suites);
    if (c.Mirror.isEmpty()) {
        EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(u"no enabled deb source"_s)) << run.Err.toStdString();
    } else {
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out, c.Mirror) << run.Err.toStdString();
    }
}

const QString List = u"sources.list"_s;

INSTANTIATE_TEST_SUITE_P(
    Sources, AptMirror,
    ::testing::Values(
        TMirrorCase{"OneLineWithOptionsAndComments",
                    {{List, "# deb http://old.invalid/debian bookworm main\n"
                            "deb-src http://src.invalid/debian bookworm main\n"
                            "deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://a.invalid/debian/ bookworm main contrib # the main one\n"}},
                    {u"bookworm"_s},
                    u"http://a.invalid/debian"_s},
        TMirrorCase{"Deb822SkipsSourceOnlyAndDisabledStanzas",
                    {{u"sources.list.d/debian.sources"_s,
                      "Types: deb-src\nURIs: http://src.invalid/debian\nSuites: bookworm\nComponents: main\n\n"
                      "# switched off\nTypes: deb\nURIs: http://off.invalid/debian\nSuites: bookworm\n"
                      "Components: main\nEnabled: no\n\n"
                      "types: deb deb-src\n"
                      "uris: http://b.invalid/debian http://c.invalid/debian\n"
                      "suites: bookworm bookworm-updates\n"
                      "components: main\n"
                      "signed-by: /usr/share/keyrings/debian-archive-keyring.gpg\n"}},
                    {u"bookworm"_s},
                    u"http://b.invalid/debian"_s},
        TMirrorCase{"Deb822FieldsContinuedOnTheNextLines",
                    {{u"sources.list.d/debian.sources"_s,
                      "Types: deb\nURIs:\n http://d.invalid/debian\nSuites: trixie\n bookworm\n"
                      "Components: contrib\n main\nSigned-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n"
                      " mQINBF\n -----END PGP PUBLIC KEY BLOCK-----\n"}},
                    {u"bookworm"_s},
                    u"http://d.invalid/debian"_s},
        TMirrorCase{"TheListFileFirstThenThePartsByName",
                    {{u"sources.list.d/b.list"_s, "deb http://parts-b.invalid/debian bookworm main\n"},
                     {u"sources.list.d/a.sources"_s,
                      "Types: deb\nURIs: http://parts-a.invalid/debian\nSuites: bookworm\nComponents: main\n"},
                     {List, "deb http://list.invalid/debian bookworm main\n"}},
                    {u"bookworm"_s},
                    u"http://list.invalid/debian"_s},
        TMirrorCase{"PartsAreSortedAndOtherNamesIgnored",
                    {{u"sources.list.d/b.list"_s, "deb http://parts-b.invalid/debian bookworm main\n"},
                     {u"sources.list.d/a.list.disabled"_s, "deb http://disabled.invalid/debian bookworm main\n"},
                     {u"sources.list.d/a.sources"_s,
                      "Types: deb\nURIs: http://parts-a.invalid/debian\nSuites: bookworm\nComponents: main\n"}},
                    {u"bookworm"_s},
                    u"http://parts-a.invalid/debian"_s},
        TMirrorCase{"ASuiteOfTheSameNameWithoutMainIsAnotherArchive",
                    {{List, "deb [arch=amd64] https://vendor.invalid/linux/debian bookworm stable\n"
                            "deb http://e.invalid/debian bookworm-updates main\n"
                            "deb https://e.invalid/debian bookworm main\n"}},
                    {u"bookworm"_s},
                    u"https://e.invalid/debian"_s},
        TMirrorCase{"ACdromIsNoMirror",
                    {{List, "deb cdrom:[Debian 12]/ bookworm main\n"
                            "deb file:/srv/mirror/debian bookworm main\n"}},
                    {u"bookworm"_s},
                    u"file:/srv/mirror/debian"_s},
        TMirrorCase{"TheNextSuiteWhenTheFirstHasNoSource",
                    {{List, "deb http://f.invalid/debian trixie main\n"
                            "deb http://g.invalid/debian-security trixie-security main\n"}},
                    {u"bookworm"_s, u"trixie"_s},
                    u"http://f.invalid/debian"_s},
        TMirrorCase{"TheFirstSuiteWinsOverAnEarlierLineOfTheNext",
                    {{List, "deb http://f.invalid/debian trixie main\n"
                            "deb http://h.invalid/debian bookworm main\n"}},
                    {u"bookworm"_s, u"trixie"_s},
                    u"http://h.invalid/debian"_s},
        TMirrorCase{"NoSourceForTheSuite",
                    {{List, "deb http://f.invalid/debian trixie main\n"
                            "deb-src http://f.invalid/debian bookworm main\n"}},
                    {u"bookworm"_s},
                    QString()},
        TMirrorCase{"NoSourceFilesAtAll", {}, {u"bookworm"_s}, QString()}),
    [](const ::testing::TestParamInfo<TMirrorCase> &info) { return std::string(info.param.Name); });

TEST(AptMirrorErrors, NamesTheFilesItRead)
{
    const TMirrorRun run = RunOn({{List, "deb http://f.invalid/debian trixie main\n"},
                                  {u"sources.list.d/x.sources"_s, "Types: deb\n"}},
                                 {u"bookworm"_s, u"bullseye"_s});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(u"for bookworm bullseye in:"_s)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(u"/etc/sources.list\n"_s)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(u"/etc/sources.list.d/x.sources\n"_s)) << run.Err.toStdString();
}

} // namespace
