#pragma once
// The administrator's ready replies and their file beside the settings file.
//
// The file is one of the console's own text files (platform/TextFile.h: the locale's encoding,
// lines ended by CR LF, no byte-order mark written; one written by an editor with a mark is read
// as the mark says). It holds one template per line, in the list's order. Inside a line, "\n"
// stands for a line break of the template and "\\" for a backslash; every other character
// stands for itself. Empty lines hold no template and are passed over. A backslash before any
// other character or at the end of its line, or bytes that are not text in the encoding, make
// the file damaged: it gives no templates at all and is left as it is until the list is
// changed, and then it is kept under a name of its own before the new list is written. So does
// a file of more than ReplyTemplatesMaxBytes or ReplyTemplatesMaxCount templates: it is read
// at start-up on the interface thread, and a list of thousands is not one anyone picks from.
#include <QString>
#include <QStringList>

inline constexpr qint64 ReplyTemplatesMaxBytes = 1024 * 1024;
inline constexpr int ReplyTemplatesMaxCount = 1000;

// The file's text for these templates; a line break inside a template (LF, CR LF or CR) is
// written as "\n".
QString ReplyTemplatesText(const QStringList &templates);

struct TReplyTemplatesParse {
    QStringList Templates;
    // Empty when the text is sound; else why it is not, in the console's words.
    QString Problem;
};
TReplyTemplatesParse ParseReplyTemplates(QStringView text);

class TReplyTemplates {
public:
    enum class TState {
        NotRead,    // nothing read yet: the list may not be changed, a file would be lost
        Missing,    // no file yet: an empty list, the first change creates it
        Read,
        Damaged,    // unreadable: an empty list, and the file is kept aside before a change
    };

    // Reads the file; never raises. A missing file gives an empty list; a damaged or unreadable
    // one an empty list and Problem().
    void Read(const QString &fileName);

    TState State() const { return FState; }
    const QStringList &Items() const { return FItems; }
    QString FileName() const { return FFileName; }
    // Why a damaged file gave no templates.
    QString Problem() const { return FProblem; }
    // Where the damaged file was kept when the list was changed; empty before that.
    QString DamagedKeptAs() const { return FDamagedKeptAs; }

    // Each change writes the whole new list beside the file and puts it in the file's place once
    // whole; raises (EInOutError, or Exception for an empty template or a list not read) and
    // then changes neither the list nor the file. A template holds something besides blanks.
    void Add(const QString &text);
    void Change(int index, const QString &text);
    void Remove(int index);
    // Moves template `index` one place up (-1) or down (+1); nothing happens at either end.
    void Move(int index, int step);

private:
    void Save(const QStringList &items);
    // A name beside the file, not taken yet, for the damaged file.
    QString DamagedFileName() const;

    TState FState = TState::NotRead;
    QString FFileName;
    QStringList FItems;
    QString FProblem;
    QString FDamagedKeptAs;
};
