#pragma once
// The tray icon's frames: the first one on display, and while animating the next one every
// 300 ms, from the last back to the first. Switched off, it keeps the frame on display.
#include <QIcon>
#include <QList>
#include <QObject>

class QTimer;

class TTrayAnimation : public QObject {
    Q_OBJECT
public:
    explicit TTrayAnimation(QObject *parent = nullptr);

    // The frames; the first one goes on display.
    void SetFrames(const QList<QIcon> &frames);
    // The frame on display (a null icon without frames).
    QIcon Frame() const;
    int Index() const { return FIndex; }

    void SetAnimated(bool on);
    bool Animated() const { return FAnimated; }

signals:
    void FrameChanged(const QIcon &frame);

private:
    void Step();
    QTimer *FTimer;
    QList<QIcon> FFrames;
    int FIndex = 0;
    bool FAnimated = false;
};
