/*
 * Keeps the long-running programs of a test's desktop and runs its short tools. Start owns each
 * QProcess in FProcesses and hands back a reference that stays valid until StopAll clears the
 * list. StopAll ends them in reverse order of starting; Run is independent and waits for its tool
 * synchronously.
 */
#include "tests/support/DesktopPrograms.h"

#include <stdexcept>

QProcess &TDesktopPrograms::Start(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                                  TOutput output, const QString &folder)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    if (output == TOutput::Merged)
        process->setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process->setWorkingDirectory(folder);
    process->start(program, args);
    // On failure the unique_ptr is freed as it leaves scope, so the program is never kept.
    if (!process->waitForStarted())
        throw std::runtime_error(program.toStdString() + " could not be started");
    FProcesses.push_back(std::move(process));
    return *FProcesses.back();
}

void TDesktopPrograms::StopAll()
{
    // Newest first: a panel goes before the display it is on.
    for (auto it = FProcesses.rbegin(); it != FProcesses.rend(); ++it) {
        QProcess &process = **it;
        if (process.state() == QProcess::NotRunning)
            continue;
        process.terminate();
        // Each program gets five seconds to end after terminate before it is killed.
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    FProcesses.clear();
}

QString TDesktopPrograms::Run(const QString &program, const QStringList &args, const QProcessEnvironment &env, int timeoutMs)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(program, args);
    // On timeout the tool is killed and whatever it wrote by then is returned; standard error is
    // not read.
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}
