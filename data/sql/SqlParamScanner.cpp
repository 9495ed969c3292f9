#include "data/sql/SqlParamScanner.h"

namespace {

bool IsNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsNamePart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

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
// takes the next character along, unless the session reads backslashes literally.
qsizetype SkipQuoted(QStringView text, qsizetype i, bool backslashEscapes)
{
    const QChar quote = text[i++];
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\' && quote != u'`' && backslashEscapes) {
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

// At "/*": the index where the code inside an executed comment begins (after "/*!" or
// "/*M!" and its version), or -1 when the comment is one the server skips. As the server's
// reader does, a version is five digits, or six when a sixth follows.
qsizetype ExecutedCommentBody(QStringView text, qsizetype i, unsigned long serverVersion)
{
    qsizetype j = i + 2;
    if (j < text.size() && (text[j] == u'M' || text[j] == u'm') && j + 1 < text.size() && text[j + 1] == u'!')
        ++j;
    else if (j >= text.size() || text[j] != u'!')
        return -1;
    ++j;
    qsizetype digits = 0;
    while (j + digits < text.size() && IsDigit(text[j + digits]) && digits < 6)
        ++digits;
    if (digits < 5)
        return j;
    const unsigned long version = text.mid(j, digits).toULong();
    return version <= serverVersion ? j + digits : -1;
}

} // namespace

std::vector<TParamRef> ScanParams(QStringView text, const TScanRules &rules)
{
    std::vector<TParamRef> refs;
    bool inExecutedComment = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            i = SkipQuoted(text, i, rules.BackslashEscapes);
        } else if (c == u'#' || StartsDashComment(text, i)) {
            i = SkipToLineEnd(text, i);
        } else if (inExecutedComment && c == u'*' && i + 1 < text.size() && text[i + 1] == u'/') {
            inExecutedComment = false;   // the end of the code the server ran
            i += 2;
        } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            const qsizetype body = inExecutedComment ? -1 : ExecutedCommentBody(text, i, rules.ServerVersion);
            if (body >= 0) {
                inExecutedComment = true;
                i = body;
            } else {
                const qsizetype end = text.indexOf(u"*/", i + 2);
                i = end < 0 ? text.size() : end + 2;
            }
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
