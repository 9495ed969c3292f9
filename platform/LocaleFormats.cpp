#include "platform/LocaleFormats.h"
#include "platform/DateTimeWriter.h"

#include <QCollator>
#include <QLocale>

namespace {
constexpr QChar KDefaultTimeSeparator = u':';

// Copies a quoted literal of a format ('...', with '' for a quote) starting at `i`; returns the
// index after it.
qsizetype CopyLiteral(const QString &format, qsizetype i, QString &out)
{
    out += format.at(i++);
    while (i < format.size()) {
        const QChar c = format.at(i++);
        out += c;
        if (c == u'\'')
            break;
    }
    return i;
}

bool IsOpening(QChar c) { return c == u'(' || c == u'['; }
QChar Closing(QChar opening) { return opening == u'(' ? u')' : u']'; }

QString TwoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}
}

QString TimeFormatWithoutZone(const QString &format)
{
    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            i = CopyLiteral(format, i, out);
            continue;
        }
        if (c != u't') {
            out += c;
            ++i;
            continue;
        }
        while (i < format.size() && format.at(i) == u't')
            ++i;
        // "(t)" and "[t]" go as a whole, so no empty brackets are left behind.
        if (!out.isEmpty() && IsOpening(out.back()) && i < format.size() && format.at(i) == Closing(out.back())) {
            out.chop(1);
            ++i;
        }
    }
    // What joined the zone to the time (a blank, ", ") is left dangling at either end.
    const auto dangling = [](QChar c) { return c.isSpace() || c == u','; };
    qsizetype first = 0;
    qsizetype last = out.size();
    while (first < last && dangling(out.at(first)))
        ++first;
    while (last > first && dangling(out.at(last - 1)))
        --last;
    return out.mid(first, last - first);
}

QString ShortDateFormat()
{
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

QString LongTimeFormat()
{
    return TimeFormatWithoutZone(QLocale::system().timeFormat(QLocale::LongFormat));
}

QChar TimeSeparator()
{
    return TimeSeparatorOf(LongTimeFormat());
}

QChar TimeSeparatorOf(const QString &format)
{
    // A format that puts a word or a blank after the hour ("H 'h' mm") has no usable
    // separator; the log then falls back to ":".
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            QString skipped;
            i = CopyLiteral(format, i, skipped);
            continue;
        }
        if (c == u'h' || c == u'H') {
            while (i < format.size() && (format.at(i) == u'h' || format.at(i) == u'H'))
                ++i;
            if (i >= format.size())
                break;
            const QChar separator = format.at(i);
            if (separator.isLetterOrNumber() || separator.isSpace() || separator == u'\'')
                break;
            return separator;
        }
        ++i;
    }
    return KDefaultTimeSeparator;
}

QString FormatShortDate(const QDate &date)
{
    return QLocale::system().toString(date, ShortDateFormat());
}

QString FormatLongTime(const QTime &time)
{
    return QLocale::system().toString(time, LongTimeFormat());
}

QString FormatDateTime(const QDate &date, const QTime &time)
{
    // The rule for midnight and a missing time is the writer's; a one-off value goes through
    // a writer of its own.
    return TDateTimeWriter().DateTime(date, time);
}

QString FormatLogTimeStamp(const QDateTime &localTime)
{
    // Built from the numbers, not through a locale format: only the separator is regional,
    // the digits and the full stops are fixed.
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const QChar separator = TimeSeparator();
    return TwoDigits(date.day()) + u'.' + TwoDigits(date.month()) + u'.'
        + QString::number(date.year()).rightJustified(4, u'0') + u' '
        + TwoDigits(time.hour()) + separator + TwoDigits(time.minute()) + separator
        + TwoDigits(time.second()) + u'.' + QString::number(time.msec()).rightJustified(3, u'0');
}

bool StartsWithIgnoringCase(const QString &candidate, const QString &prefix)
{
    if (candidate.size() < prefix.size())
        return false;
    // Opening a collator is costly and the login search asks once per user and tick.
    thread_local QCollator collator;
    thread_local QLocale collatorLocale(QLocale::C);
    const QLocale system = QLocale::system();
    if (collatorLocale != system || collator.caseSensitivity() != Qt::CaseInsensitive) {
        collator = QCollator(system);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collatorLocale = system;
    }
    return collator.compare(QStringView(candidate).left(prefix.size()), prefix) == 0;
}
