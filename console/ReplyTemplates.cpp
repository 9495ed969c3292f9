#include "console/ReplyTemplates.h"

#include "console/ConsoleTexts.h"
#include "platform/Exception.h"
#include "platform/FileIo.h"
#include "platform/TextFile.h"

#include <QFileInfo>

namespace {

// What is kept aside may be damaged by its size, but a file of more than this is not copied on
// the interface thread: it stays where it is, and so does the list.
constexpr qint64 DamagedTemplatesMaxBytes = 64 * 1024 * 1024;

QString EscapedLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            line += QStringLiteral("\\\\");
        } else if (c == u'\n' || c == u'\r') {
            // The reply box takes CR LF, CR and LF alike as one line break.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            line += QStringLiteral("\\n");
        } else {
            line += c;
        }
    }
    return line;
}

bool HasText(const QString &text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

QString ReplyTemplatesText(const QStringList &templates)
{
    QString text;
    for (const QString &item : templates)
        text += EscapedLine(item) + QStringLiteral("\r\n");
    return text;
}

TReplyTemplatesParse ParseReplyTemplates(QStringView text)
{
    TReplyTemplatesParse parse;
    const QStringList lines = SplitTextLines(text, TLineEnds::CrLfOrLf);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString &line = lines[n];
        if (line.isEmpty())
            continue;
        QString item;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] != u'\\') {
                item += line[i];
                continue;
            }
            const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
            if (next != u'n' && next != u'\\') {
                // Read on as it stands, such a line would give a template that the next change
                // writes back otherwise: the file is not ours to guess at.
                return {{}, ConsoleTexts::TemplatesBadBackslash.arg(n + 1)};
            }
            item += next == u'n' ? u'\n' : u'\\';
            ++i;
        }
        parse.Templates << item;
    }
    return parse;
}

void TReplyTemplates::Read(const QString &fileName)
{
    FFileName = fileName;
    FItems.clear();
    FProblem.clear();
    FDamagedKeptAs.clear();
    if (!QFileInfo::exists(fileName)) {
        FState = TState::Missing;
        return;
    }
    FState = TState::Damaged;
    QByteArray bytes;
    try {
        bytes = ReadFileBytes(fileName, ReplyTemplatesMaxBytes);
    } catch (const EInOutError &error) {
        FProblem = error.Message();
        return;
    }
    // Characters that could not be decoded would come back as replacement characters and be
    // written so at the next change: the templates they stood in would be lost.
    const std::optional<QString> text = DecodeMarkedOrLocalExact(bytes);
    if (!text) {
        FProblem = ConsoleTexts::TemplatesBadEncoding.arg(LocalEncodingName());
        return;
    }
    TReplyTemplatesParse parse = ParseReplyTemplates(*text);
    if (!parse.Problem.isEmpty()) {
        FProblem = parse.Problem;
        return;
    }
    if (parse.Templates.size() > ReplyTemplatesMaxCount) {
        FProblem = ConsoleTexts::TemplatesTooMany.arg(ReplyTemplatesMaxCount);
        return;
    }
    FItems = parse.Templates;
    FState = TState::Read;
}

void TReplyTemplates::Add(const QString &text)
{
    if (!HasText(text))
        throw Exception(ConsoleTexts::TemplateEmpty);
    QStringList items = FItems;
    items << text;
    Save(items);
}

void TReplyTemplates::Change(int index, const QString &text)
{
    if (index < 0 || index >= FItems.size())
        return;
    if (!HasText(text))
        throw Exception(ConsoleTexts::TemplateEmpty);
    QStringList items = FItems;
    items[index] = text;
    Save(items);
}

void TReplyTemplates::Remove(int index)
{
    if (index < 0 || index >= FItems.size())
        return;
    QStringList items = FItems;
    items.removeAt(index);
    Save(items);
}

void TReplyTemplates::Move(int index, int step)
{
    const int to = index + step;
    if (index < 0 || index >= FItems.size() || to < 0 || to >= FItems.size())
        return;
    QStringList items = FItems;
    items.move(index, to);
    Save(items);
}

void TReplyTemplates::Save(const QStringList &items)
{
    if (FState == TState::NotRead)
        throw Exception(ConsoleTexts::TemplatesNotRead);
    QString keptAs;
    if (FState == TState::Damaged) {
        // The administrator chose to make a new list; what the old file holds stays on disk,
        // under a name of its own, before anything takes its place. A file that cannot be
        // read cannot be kept, and is then not replaced either.
        keptAs = DamagedFileName();
        ReplaceFileBytes(keptAs, ReadFileBytes(FFileName, DamagedTemplatesMaxBytes));
    }
    ReplaceFileBytes(FFileName, EncodeLocal(ReplyTemplatesText(items)));
    // The list holds what the file gives back: every line break an LF.
    FItems.clear();
    for (QString item : items)
        FItems << item.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (FState == TState::Damaged)
        FDamagedKeptAs = keptAs;
    FState = TState::Read;
}

QString TReplyTemplates::DamagedFileName() const
{
    const QFileInfo file(FFileName);
    const QString stem = file.path() + u'/' + file.completeBaseName() + QStringLiteral(".damaged");
    const QString suffix = file.suffix().isEmpty() ? QString() : u'.' + file.suffix();
    QString name = stem + suffix;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + u'-' + QString::number(n) + suffix;
    return name;
}
