// The alert sound through the system's own player: asynchronous, a new sound cuts off the one
// playing, and no default sound in place of a file that cannot be played.
#include "platform/SoundPlayer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <windows.h>
#include <mmsystem.h>

namespace {

// How long a WAVE file plays: its data chunk's bytes over the bytes per second of its format;
// 0 when the header does not tell.
qint64 WaveDurationMs(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(4096);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return 0;
    quint32 bytesPerSecond = 0;
    qsizetype at = 12;
    while (at + 8 <= head.size()) {
        const QByteArray id = head.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + at + 4);
        if (id == "fmt " && at + 20 <= head.size())
            bytesPerSecond = qFromLittleEndian<quint32>(head.constData() + at + 16);
        if (id == "data")
            return bytesPerSecond ? qint64(size) * 1000 / bytesPerSecond : 0;
        at += 8 + qsizetype(size) + (size & 1);
    }
    return 0;
}

} // namespace

struct TSoundPlayer::TImpl {
    TSoundStatus Status = TSoundStatus::None;
    QString File;
    // The system tells nothing of a sound it plays: the file's own length says when it ends.
    QDeadlineTimer Ends;
};

TSoundPlayer::TSoundPlayer() : FImpl(std::make_unique<TImpl>()) {}

TSoundPlayer::~TSoundPlayer()
{
    if (IsPlaying())
        sndPlaySoundW(nullptr, 0);
}

void TSoundPlayer::Play(const QString &fileName)
{
    FImpl->File.clear();
    FImpl->Ends = QDeadlineTimer();
    if (fileName.isEmpty()) {
        sndPlaySoundW(nullptr, 0);
        FImpl->Status = TSoundStatus::None;
        return;
    }
    const QString path = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    const std::wstring native = path.toStdWString();
    // The call returns at once, before the system has read the file: what it could not play is
    // told beforehand from the file's header.
    if (!SoundFileProblem(fileName).isEmpty() || !sndPlaySoundW(native.c_str(), SND_ASYNC | SND_NODEFAULT)) {
        sndPlaySoundW(nullptr, 0);
        FImpl->Status = TSoundStatus::Error;
        return;
    }
    FImpl->Status = TSoundStatus::Ready;
    FImpl->File = path;
    FImpl->Ends = QDeadlineTimer(WaveDurationMs(fileName));
}

bool TSoundPlayer::IsPlaying() const
{
    return !FImpl->File.isEmpty() && !FImpl->Ends.hasExpired();
}

QString TSoundPlayer::PlayingFile() const
{
    return IsPlaying() ? FImpl->File : QString();
}

TSoundStatus TSoundPlayer::Status() const
{
    return FImpl->Status;
}
