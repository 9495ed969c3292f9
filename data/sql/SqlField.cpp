// Fields read their column of the active record; parameters keep one value each.
#include "data/sql/CharsetConverter.h"
#include "data/sql/SqlConnection.h"
#include "data/sql/SqlQuery.h"
#include "data/sql/SqlResult.h"

#include <charconv>

TField::TField(TSqlQuery &query, const QString &name, TFieldType type, int size, bool required)
    : FQuery(query), FName(name), FType(type), FSize(size), FRequired(required)
{
}

// The length is zeroed first, so a caller sees 0 whenever null comes back. A closed dataset
// raises. An active record outside the result's rows, or a field with no column (FColumn below
// zero), gives null instead.
const char *TField::Raw(unsigned long *length) const
{
    *length = 0;
    if (!FQuery.FResult)
        throw EDatabaseError(FQuery.Prefixed(QStringLiteral("Cannot read field '%1' of a closed dataset").arg(FName)));
    const int row = FQuery.FActiveRecord;
    if (row < 0 || row >= FQuery.FResult->RowCount() || FColumn < 0)
        return nullptr;
    return FQuery.FResult->Value(row, FColumn, length);
}

bool TField::IsNull() const
{
    unsigned long length;
    // Any null from Raw reads as null here: a field without a column, or with no current record,
    // answers true rather than raising.
    return Raw(&length) == nullptr;
}

qint64 TField::AsLargeInt() const
{
    unsigned long length;
    const char *value = Raw(&length);
    if (!value)
        return 0;
    qint64 number = 0;
    // The whole text must be consumed. "12a" and "12.5" stop early and raise, an empty text
    // raises, and a value beyond the qint64 range fails with result_out_of_range and raises.
    const auto [end, error] = std::from_chars(value, value + length, number);
    if (error != std::errc() || end != value + length)
        throw EDatabaseError(FQuery.Prefixed(QStringLiteral("Field '%1': \"%2\" is not a valid integer")
                                                 .arg(FName, FQuery.FResult->Converter().ToUnicode(value, qsizetype(length)))));
    return number;
}

int TField::AsInteger() const
{
    const qint64 number = AsLargeInt();
    // For example, 3000000000 fits a qint64 but not an int, so it raises rather than wrapping.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw EDatabaseError(FQuery.Prefixed(QStringLiteral("Field '%1': %2 is out of the integer range").arg(FName).arg(number)));
    return static_cast<int>(number);
}

QString TField::AsString() const
{
    unsigned long length;
    const char *value = Raw(&length);
    if (!value)
        return QString();
    // The bytes are decoded with the result's own converter, which the result shares, so the text
    // stays readable after the link is gone.
    return FQuery.FResult->Converter().ToUnicode(value, qsizetype(length));
}

namespace {

// Reads `count` digits at `pos`; -1 when they are not all digits.
int Digits(const char *text, unsigned long length, unsigned long pos, int count)
{
    // This check comes before any byte is read, so a text that is too short gives -1 without
    // reading past its end.
    if (pos + unsigned(count) > length)
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + unsigned(i)];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

// "YYYY-MM-DD HH:MM:SS[.ffffff]" or "YYYY-MM-DD", read as the wall clock it is; the zero date
// of the server reads as an invalid date.
TWallClock TField::AsDateTime() const
{
    unsigned long length;
    const char *value = Raw(&length);
    TWallClock clock;
    if (!value)
        return clock;
    const int year = Digits(value, length, 0, 4), month = Digits(value, length, 5, 2), day = Digits(value, length, 8, 2);
    // The checks of value[4] and value[7] come after the day's digits, which need ten bytes. The
    // && stops before they are read when the text is shorter.
    const bool dateOk = year >= 0 && month >= 0 && day >= 0 && value[4] == '-' && value[7] == '-';
    int hour = 0, minute = 0, second = 0, msec = 0;
    // Exactly ten characters is the date alone. Any other length needs a well-formed time part, so
    // "YYYY-MM-DD HH" fails.
    bool timeOk = length == 10;
    if (length >= 19 && value[10] == ' ' && value[13] == ':' && value[16] == ':') {
        hour = Digits(value, length, 11, 2);
        minute = Digits(value, length, 14, 2);
        second = Digits(value, length, 17, 2);
        timeOk = hour >= 0 && minute >= 0 && second >= 0;
        if (timeOk && length > 20 && value[19] == '.') {
            // At most three fraction digits are used and then scaled to milliseconds. ".5" reads 5
            // and becomes 500, and ".123456" reads 123.
            const int digits = int(std::min<unsigned long>(length - 20, 3));
            msec = Digits(value, length, 20, digits);
            for (int i = digits; i < 3; ++i)
                msec *= 10;
            timeOk = msec >= 0;
        }
    }
    if (!dateOk || !timeOk)
        throw EDatabaseError(FQuery.Prefixed(QStringLiteral("Field '%1': \"%2\" is not a valid date and time")
                                                 .arg(FName, QString::fromLatin1(value, qsizetype(length)))));
    // "0000-00-00" makes an invalid QDate, and the time is then left unset.
    clock.Date = QDate(year, month, day);
    if (clock.Date.isValid())
        clock.Time = QTime(hour, minute, second, msec);
    return clock;
}

QByteArray TField::AsBytes() const
{
    unsigned long length;
    const char *value = Raw(&length);
    return value ? QByteArray(value, qsizetype(length)) : QByteArray();
}

void TSqlParam::SetAsInteger(qint64 value)
{
    FKind = TKind::Integer;
    FInteger = value;
    FString.clear();
}

void TSqlParam::SetAsString(const QString &value)
{
    FKind = TKind::String;
    // FInteger keeps its earlier value here. FKind alone decides which member counts.
    FString = value;
}

void TSqlParam::Clear()
{
    FKind = TKind::Null;
    FString.clear();
}
