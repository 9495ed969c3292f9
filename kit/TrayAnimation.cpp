/*
 * Cycles a list of icons on a timer and announces each frame shown through FrameChanged; SetFrames
 * starts again at the first frame.
 */
#include "kit/TrayAnimation.h"

#include <QTimer>

namespace {

constexpr int AnimateIntervalMs = 300;

} // namespace

TTrayAnimation::TTrayAnimation(QObject *parent)
    : QObject(parent)
    , FTimer(new QTimer(this))
{
    FTimer->setObjectName(QStringLiteral("AnimationTimer"));
    FTimer->setInterval(AnimateIntervalMs);
    connect(FTimer, &QTimer::timeout, this, &TTrayAnimation::Step);
}

void TTrayAnimation::SetFrames(const QList<QIcon> &frames)
{
    FFrames = frames;
    // The index is reset before the emit, so Frame() never reads past the end of a shorter new
    // list.
    FIndex = 0;
    emit FrameChanged(Frame());
}

QIcon TTrayAnimation::Frame() const
{
    return FFrames.isEmpty() ? QIcon() : FFrames.at(FIndex);
}

void TTrayAnimation::SetAnimated(bool on)
{
    FAnimated = on;
    if (on)
        FTimer->start();
    else
        FTimer->stop();
}

void TTrayAnimation::Step()
{
    if (FFrames.isEmpty())
        return;
    // The index wraps around: with three frames it runs 0, 1, 2, 0.
    FIndex = (FIndex + 1) % FFrames.size();
    emit FrameChanged(Frame());
}
