#include "app/CommandLine.h"

#include "platform/Guard.h"
#include "platform/Version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>

namespace {

// The desktop entry's file name without ".desktop"; Wayland compositors match the window
// to the entry by it.
const QString DesktopEntryName = QStringLiteral("zeltaro");

// Options that QApplication takes out of the arguments itself. They reach this parser first,
// so it must know them, or a session manager's restart with -session would be refused.
// Hidden from --help: they are Qt's, documented by Qt.
QList<QCommandLineOption> QtOwnOptions()
{
    const char *const withValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                      "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                      "display", "geometry", "style", "stylesheet", "name", "title"};
    const char *const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    QList<QCommandLineOption> options;
    for (const char *name : withValue)
        options.append(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char *name : flags)
        options.append(QCommandLineOption(QString::fromLatin1(name)));
    for (QCommandLineOption &option : options)
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    return options;
}

void Print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

std::optional<int> HandleCommandLine(int argc, char **argv)
{
    // The class of the window as X11 sees it comes from the application name; without one it
    // would follow argv[0] ("zeltaro" through the link in bin, "Zeltaro" run directly) and the
    // desktop could not match the window to its entry reliably.
    QCoreApplication::setApplicationName(ApplicationTitle());
    QCoreApplication::setApplicationVersion(AppVersionOf(ExecutableVersion()).StringVersion);
    QGuiApplication::setDesktopFileName(DesktopEntryName);
    if (argc <= 1)
        return std::nullopt;

    // A plain core application: unlike QApplication it needs no display, so --help works on a
    // headless machine or over ssh. It is gone before the real one is made.
    QCoreApplication parsing(argc, argv);
    QCommandLineParser parser;
    // "-platform offscreen" is one option, not eight single-letter ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Support console: answers the users of the service by text chat.\n"
                       "Reads its connection from ZeltaroDB.ini beside the executable."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOptions(QtOwnOptions());

    if (!parser.parse(QCoreApplication::arguments())) {
        Print(stderr, QStringLiteral("%1: %2\n%3\n")
                          .arg(QCoreApplication::applicationName(), parser.errorText(),
                               QStringLiteral("Try '--help' for the options.")));
        return 2;
    }
    // Qt's own text for its options; QCommandLineParser prints it and exits by itself.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(QCoreApplication::arguments());
    if (parser.isSet(help)) {
        Print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                   QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}
