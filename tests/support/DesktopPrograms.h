#pragma once
// The programs of a test's own desktop (its display server, window manager, panel, notification
// daemon), each stopped by its own pid, newest first; and the desktop's tools, run to their end.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDesktopPrograms {
public:
    TDesktopPrograms() = default;
    ~TDesktopPrograms() { StopAll(); }
    TDesktopPrograms(const TDesktopPrograms &) = delete;
    TDesktopPrograms &operator=(const TDesktopPrograms &) = delete;

    // Where a program's output goes: kept for a failure message, both channels in one, or
    // apart for a program that speaks on its standard output (Xvfb's display number).
    enum class TOutput { Merged, Apart };
    // Started in `folder` (the test's own when empty); throws when it does not start.
    QProcess &Start(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                    TOutput output = TOutput::Merged, const QString &folder = QString());
    // Terminated, and killed when that is not enough.
    void StopAll();
    // Runs a tool to its end, killed after `timeoutMs`; its standard output, trimmed.
    static QString Run(const QString &program, const QStringList &args, const QProcessEnvironment &env, int timeoutMs);

private:
    std::vector<std::unique_ptr<QProcess>> FProcesses;
};
