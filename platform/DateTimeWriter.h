#pragma once
// Dates and times written many times over in the regional formats (every line of a
// conversation): the locale and its formats are read once, a date repeated from the value before
// is not written again, and a time format made of hours, minutes, seconds and text is written
// straight from the numbers rather than parsed anew for every value. The text is the locale's
// own, character for character; any format this writer does not know goes through the locale.
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <vector>

class TDateTimeWriter {
public:
    // The user's regional settings: the short date and the long time without its zone.
    TDateTimeWriter();
    TDateTimeWriter(const QLocale &locale, const QString &dateFormat, const QString &timeFormat);

    QString Date(const QDate &date);
    QString Time(const QTime &time) const;
    // Date and time joined by a blank; the date alone at exactly midnight or without a time;
    // nothing without a date.
    QString DateTime(const QDate &date, const QTime &time);

private:
    enum class TField { Text, Hour, Minute, Second };
    struct TPart {
        TField Field;
        int Width;                  // 2: two digits, 1: as many as the number has
        QString Text;
    };
    bool ParseTimeFormat();
    QLocale FLocale;
    QString FDateFormat;
    QString FTimeFormat;
    std::vector<TPart> FTimeParts;
    bool FTimeByParts = false;
    QDate FLastDate;
    QString FLastDateText;
};
