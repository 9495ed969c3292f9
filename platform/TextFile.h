#pragma once
// The console's own text files (settings, event log): the locale's encoding (UTF-8 on Linux),
// lines written with CR LF, read ending at CR LF or LF, no byte-order mark written. A file that
// an editor saved with a byte-order mark is read in the encoding the mark names, without the
// mark. A file without one that is not text in the locale's encoding is read in windows-1251,
// the code page the same console writes its files in on a Russian Windows (LegacyEncodingName).
// Only plain files are read or written (platform/FileIo.h). Every failure raises EInOutError.
#include "platform/Exception.h"

#include <QString>
#include <QStringList>
#include <optional>

// All lines of an existing file of at most `maxBytes`. A final line without a line break
// counts; an empty file has no lines; a leading byte-order mark is not part of the first line.
// Text in no encoding the file may be in (DecodeTextFile) raises EInOutError with EILSEQ: what
// could not be read would otherwise be saved back as replacement characters.
QStringList ReadTextFileLines(const QString &fileName, qint64 maxBytes);
// Creates or overwrites the file with these lines, each ended by CR LF. The new text is
// written beside the old file and replaces it whole, so a failure leaves the old one intact.
void WriteTextFileLines(const QString &fileName, const QStringList &lines);
// Appends `text` and CR LF, creating the file when missing; other processes may read the file
// meanwhile but not write it. Flushed and closed before returning.
void AppendTextFileLine(const QString &fileName, const QString &text);
// Where a reader ends lines. The console's own files end at CR LF or LF, and a lone CR is part
// of the line, as the files' format has it; a file that someone else writes with whatever
// editor (the connection-parameter file) also ends at a lone CR, as old Mac editors write.
enum class TLineEnds { CrLfOrLf, CrLfCrOrLf };
// The lines of `text`; a final line without a line break counts, an empty text has none.
QStringList SplitTextLines(QStringView text, TLineEnds ends);
// Encoding and decoding in the locale's 8-bit encoding, as the files use it.
QByteArray EncodeLocal(const QString &text);
QString DecodeLocal(const QByteArray &bytes);
// The text of a file someone may have saved with any editor: a UTF-8, UTF-16 or UTF-32
// byte-order mark names the encoding and is dropped; without one, the locale's encoding, or
// else windows-1251. Nothing when the bytes are not text in any of these (a character cut off
// at the end, a byte that windows-1251 leaves undefined): for a file that is read back into
// data, where a replacement character in place of what could not be read would be saved over
// the original later.
std::optional<QString> DecodeTextFile(const QByteArray &bytes);
// The same without the fall-back: the locale's encoding or the one a mark names, exactly.
std::optional<QString> DecodeMarkedOrLocalExact(const QByteArray &bytes);
// The error of bytes that DecodeTextFile cannot read (EILSEQ).
EInOutError NotTextError(const QByteArray &bytes);
// The name of the locale's encoding, as an administrator's editor would call it.
QString LocalEncodingName();
// The encoding a file without a byte-order mark is read in when it is not text in the locale's.
QString LegacyEncodingName();
