#include "platform/Guard.h"

#include "platform/Paths.h"

#include <cstdio>
#include <optional>

namespace {
const QString KUnknownError = QStringLiteral("Unknown error");

TErrorPresenter &Presenter()
{
    static TErrorPresenter presenter;
    return presenter;
}

// Boxes are modal and run a nested loop, so several can be open at once, one inside the other.
int GOpenBoxes = 0;
// The last tick error that met an open box; shown once no box is open any more.
std::optional<QString> GKeptTickError;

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

void ShowError(const QString &message, bool fromTimer)
{
    // A tick that fails again while a box waits would stack box on box for as long as an
    // outage lasts. Its message is kept instead, not dropped: errors that are never logged (an
    // unknown field, a client library that cannot be loaded, a failed log write) would
    // otherwise leave no trace at all.
    if (fromTimer && ErrorBoxOpen()) {
        GKeptTickError = message;
        return;
    }
    std::optional<QString> next = message;
    while (next) {
        const QString caption = ApplicationTitle();
        const QString text = ErrorBoxText(*next);
        {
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
        // One box at a time: what a tick kept back while boxes were open comes once the last
        // of them has closed.
        next.reset();
        if (!ErrorBoxOpen())
            next = std::exchange(GKeptTickError, std::nullopt);
    }
}

void GuardDetail::Report(std::exception_ptr error, bool fromTimer)
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        message = e.Message();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = KUnknownError;
    }
    ShowError(message, fromTimer);
}
