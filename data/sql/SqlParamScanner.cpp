#include "data/sql/SqlParamScanner.h"

namespace {

bool IsNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsNamePart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The server starts a "--" comment only when a blank or a control character follows.
bool StartsDashComment(QStringView text, qsizetype i)
{
    if (text[i] != u'-' || i + 1 >= text.size() || text[i + 1] != u'-')
        return false;
    return i + 2 >= text.size() || text[i + 2].isSpace() || text[i + 2].unicode() < 0x20;
}

qsizetype SkipToLineEnd(QStringView text, qsizetype i)
{
    while (i < text.size() && text[i] != u'\n')
        ++i;
    return i;
}

// Quotes end at the same quote; a doubled quote stays inside. In '...' and "..." a backslash
// takes the next character along, as the server's default mode does.
qsizetype SkipQuoted(QStringView text, qsizetype i)
{
    const QChar quote = text[i++];
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\' && quote != u'`') {
            i += 2;
            continue;
        }
        ++i;
        if (c == quote) {
            if (i < text.size() && text[i] == quote) {
                ++i;
                continue;
            }
            return i;
        }
    }
    return text.size();
}

} // namespace

std::vector<TParamRef> ScanParams(QStringView text)
{
    std::vector<TParamRef> refs;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            i = SkipQuoted(text, i);
        } else if (c == u'#' || StartsDashComment(text, i)) {
            i = SkipToLineEnd(text, i);
        } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(u"*/", i + 2);
            i = end < 0 ? text.size() : end + 2;
        } else if (c == u':') {
            if (i + 1 < text.size() && text[i + 1] == u':') {
                i += 2;   // "::" is no parameter
                continue;
            }
            qsizetype end = i + 1;
            if (end < text.size() && IsNameStart(text[end])) {
                while (end < text.size() && IsNamePart(text[end]))
                    ++end;
                refs.push_back({i, end - i, text.mid(i + 1, end - i - 1).toString()});
            }
            i = end;
        } else {
            ++i;
        }
    }
    return refs;
}
