#pragma once
// The user's regional settings, as the console shows dates and compares logins.
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

QString ShortDateFormat();          // QLocale::system() short date format
QString LongTimeFormat();           // long time format without the time-zone part
QChar TimeSeparator();              // the separator the long time format uses
// The rules behind the two above, for any Qt time format: the format without its time-zone
// field (with the brackets or the ", " that joined it); the character that follows the hour
// field, or ":" when that is a letter, a digit, a blank or a quoted word.
QString TimeFormatWithoutZone(const QString &timeFormat);
QChar TimeSeparatorOf(const QString &timeFormat);
QString FormatShortDate(const QDate &date);
QString FormatLongTime(const QTime &time);
// A date and time as the console shows them: short date and long time joined by a blank, the
// date alone at exactly midnight, nothing for no date.
QString FormatDateTime(const QDate &date, const QTime &time);
// The event log's time stamp: "dd.mm.yyyy hh:nn:ss.zzz" with the regional time separator.
QString FormatLogTimeStamp(const QDateTime &localTime);
// True when `candidate` is at least as long as `prefix` and its first prefix.size() characters
// equal `prefix` under the locale's case-insensitive comparison (an empty prefix matches any
// candidate; a NULL one is the caller's to rule out).
bool StartsWithIgnoringCase(const QString &candidate, const QString &prefix);
