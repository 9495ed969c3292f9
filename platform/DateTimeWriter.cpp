#include "platform/DateTimeWriter.h"

#include "platform/LocaleFormats.h"

TDateTimeWriter::TDateTimeWriter()
    : TDateTimeWriter(QLocale::system(), ShortDateFormat(), LongTimeFormat())
{
}

TDateTimeWriter::TDateTimeWriter(const QLocale &locale, const QString &dateFormat, const QString &timeFormat)
    : FLocale(locale), FDateFormat(dateFormat), FTimeFormat(timeFormat)
{
    FTimeByParts = ParseTimeFormat();
}

// The locale's reading of a format: text in single quotes is copied ('' inside it, or on its
// own, is one quote; an unclosed quote runs to the end); a run of h, H, m or s is one field of
// at most two letters, two meaning two digits; other letters that are not fields are text. The
// 12-hour clock (a, A), fractions (z), the zone (t), date fields and digits other than 0-9 are
// left to the locale.
bool TDateTimeWriter::ParseTimeFormat()
{
    if (FLocale.zeroDigit() != QLatin1String("0"))
        return false;
    const QString &format = FTimeFormat;
    QString text;
    const auto flushText = [&] {
        if (!text.isEmpty())
            FTimeParts.push_back({TField::Text, 0, std::exchange(text, QString())});
    };
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            ++i;
            if (i < format.size() && format.at(i) == u'\'') {
                text += u'\'';
                ++i;
                continue;
            }
            while (i < format.size()) {
                if (format.at(i) == u'\'') {
                    if (i + 1 < format.size() && format.at(i + 1) == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += format.at(i++);
            }
            continue;
        }
        const char16_t letter = c.unicode();
        if (letter == u'h' || letter == u'H' || letter == u'm' || letter == u's') {
            qsizetype repeat = 1;
            while (repeat < 2 && i + repeat < format.size() && format.at(i + repeat) == c)
                ++repeat;
            flushText();
            const TField field = letter == u'm' ? TField::Minute : letter == u's' ? TField::Second : TField::Hour;
            FTimeParts.push_back({field, int(repeat), QString()});
            i += repeat;
            continue;
        }
        if (letter == u'a' || letter == u'A' || letter == u'z' || letter == u't' || letter == u'y'
            || letter == u'M' || letter == u'd')
            return false;
        text += c;
        ++i;
    }
    flushText();
    return true;
}

QString TDateTimeWriter::Date(const QDate &date)
{
    if (date != FLastDate || FLastDateText.isNull()) {
        FLastDateText = FLocale.toString(date, FDateFormat);
        FLastDate = date;
    }
    return FLastDateText;
}

QString TDateTimeWriter::Time(const QTime &time) const
{
    if (!FTimeByParts || !time.isValid())
        return FLocale.toString(time, FTimeFormat);
    QString out;
    out.reserve(FTimeFormat.size() + 4);
    for (const TPart &part : FTimeParts) {
        if (part.Field == TField::Text) {
            out += part.Text;
            continue;
        }
        const int value = part.Field == TField::Hour ? time.hour() : part.Field == TField::Minute ? time.minute() : time.second();
        if (value >= 10 || part.Width == 2)
            out += QChar(u'0' + value / 10);
        out += QChar(u'0' + value % 10);
    }
    return out;
}

QString TDateTimeWriter::DateTime(const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return QString();
    if (!time.isValid() || time == QTime(0, 0))
        return Date(date);
    return Date(date) + u' ' + Time(time);
}
