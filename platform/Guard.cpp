#include "platform/Guard.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <cstdio>
#include <vector>

namespace {
const QString KUnknownError = QStringLiteral("Unknown error");

TErrorPresenter &Presenter()
{
    static TErrorPresenter presenter;
    return presenter;
}

// Boxes are modal and run a nested loop, so several can be open at once, one inside the other.
int GOpenBoxes = 0;

// A tick's error waiting for its box.
struct TKeptTickError {
    const void *Tick = nullptr;
    QString Message;
};
// Oldest first, at most one per timer (its latest).
std::vector<TKeptTickError> GKeptTickErrors;
// A call that shows them is waiting in the event queue.
bool GShowKeptQueued = false;

class TOpenBox {
public:
    TOpenBox() { ++GOpenBoxes; }
    ~TOpenBox() { --GOpenBoxes; }
    TOpenBox(const TOpenBox &) = delete;
    TOpenBox &operator=(const TOpenBox &) = delete;
};

void WriteToStderr(const QString &caption, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}
}

TErrorPresenter SetErrorPresenter(TErrorPresenter presenter)
{
    return std::exchange(Presenter(), std::move(presenter));
}

QString ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString TitleFromExecutableName(const QString &fileName)
{
    QString title = ExtractFileName(fileName);
    const qsizetype dot = title.indexOf(u'.');
    if (dot >= 0)
        title.truncate(dot);
    if (title.isEmpty())
        return title;
    return title.front() + title.mid(1).toLower();
}

QString ApplicationTitle()
{
    return TitleFromExecutableName(ExecutableFileName());
}

bool ErrorBoxOpen()
{
    return GOpenBoxes > 0;
}

namespace {

void DropKeptTickError(const void *tick)
{
    std::erase_if(GKeptTickErrors, [tick](const TKeptTickError &kept) { return kept.Tick == tick; });
}

// One box, open until it is answered.
void PresentBox(const QString &message)
{
    const QString caption = ApplicationTitle();
    const QString text = ErrorBoxText(message);
    TOpenBox open;
    // Nothing may leave the guard into the event loop, not even from the presenter.
    try {
        if (const TErrorPresenter presenter = Presenter())
            presenter(caption, text);
        else
            WriteToStderr(caption, text);
    } catch (...) {
        WriteToStderr(caption, text);
    }
}

// Runs from the event loop, never inside a tick's slot: one box at a time, each after the one
// before has closed, and none while another box (a handler's) is open; the last box to close
// calls this again.
void ShowKeptTickErrors()
{
    GShowKeptQueued = false;
    while (!ErrorBoxOpen() && !GKeptTickErrors.empty()) {
        const TKeptTickError next = GKeptTickErrors.front();
        GKeptTickErrors.erase(GKeptTickErrors.begin());
        PresentBox(next.Message);
    }
}

void QueueShowKeptTickErrors()
{
    if (GShowKeptQueued || GKeptTickErrors.empty())
        return;
    QCoreApplication *application = QCoreApplication::instance();
    // No application, no event loop and no timer either: nothing to wait for.
    if (application == nullptr) {
        ShowKeptTickErrors();
        return;
    }
    GShowKeptQueued = true;
    QMetaObject::invokeMethod(application, &ShowKeptTickErrors, Qt::QueuedConnection);
}

} // namespace

void ShowError(const QString &message)
{
    PresentBox(message);
    // What ticks kept back while boxes were open comes once the last of them has closed.
    if (!ErrorBoxOpen())
        QueueShowKeptTickErrors();
}

void ReportTickError(const void *tick, const QString &message)
{
    // Kept, not dropped, while a box is open: errors that are never logged (an unknown field, a
    // client library that cannot be loaded, a failed log write) would otherwise leave no trace.
    DropKeptTickError(tick);
    GKeptTickErrors.push_back({tick, message});
    QueueShowKeptTickErrors();
}

void ReportTickSuccess(const void *tick)
{
    DropKeptTickError(tick);
}

void DropKeptTickErrors()
{
    GKeptTickErrors.clear();
}

QString GuardDetail::MessageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return KUnknownError;
    }
}
