/*
 * Maps the client library's column descriptions onto the layer's four field types. FieldTypeOf
 * chooses the type a column gets, FieldFits checks a declared field's type against a result
 * column, and FieldTypeName and ColumnTypeName give the two sides their names. The three
 * anonymous-namespace predicates are the shared ground: integer is tested before date and time, so
 * a decimal without a fraction always counts as an integer.
 */
#include "data/sql/SqlFieldTypes.h"

namespace {

bool IsIntegerColumn(const MYSQL_FIELD &column)
{
    switch (column.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return true;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        // SUM() and friends over integers come back as decimals without a fraction.
        return column.decimals == 0;
    default:
        return false;
    }
}

bool IsDateTimeColumn(const MYSQL_FIELD &column)
{
    switch (column.type) {
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return true;
    default:
        return false;
    }
}

bool IsTextColumn(const MYSQL_FIELD &column)
{
    switch (column.type) {
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
    case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return true;
    default:
        return false;
    }
}

} // namespace

TFieldType FieldTypeOf(const MYSQL_FIELD &column)
{
    if (IsIntegerColumn(column))
        return TFieldType::Integer;
    if (IsDateTimeColumn(column))
        return TFieldType::DateTime;
    // Once integer and date are ruled out, BLOB_FLAG alone splits Memo from String. Any other
    // column, a float included, becomes one of those two.
    if ((column.flags & BLOB_FLAG) != 0)
        return TFieldType::Memo;
    return TFieldType::String;
}

bool FieldFits(TFieldType type, const MYSQL_FIELD &column)
{
    // A column that is NULL in every row (SELECT NULL AS x) has no type of its own.
    if (column.type == MYSQL_TYPE_NULL)
        return true;
    switch (type) {
    case TFieldType::Integer:
        return IsIntegerColumn(column);
    case TFieldType::DateTime:
        return IsDateTimeColumn(column);
    case TFieldType::String:
    case TFieldType::Memo:
        return IsTextColumn(column);
    }
    // This is reached only for a value outside the enumerators.
    return false;
}

QString FieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::Integer: return QStringLiteral("Integer");
    case TFieldType::String: return QStringLiteral("String");
    case TFieldType::Memo: return QStringLiteral("Memo");
    case TFieldType::DateTime: return QStringLiteral("DateTime");
    }
    return QString();
}

QString ColumnTypeName(const MYSQL_FIELD &column)
{
    if (IsIntegerColumn(column))
        return QStringLiteral("Integer");
    if (IsDateTimeColumn(column))
        return QStringLiteral("DateTime");
    // The tests run in the same order as FieldTypeOf, so a decimal without a fraction is named
    // Integer. Only one with a fraction reaches Float below.
    if (IsTextColumn(column))
        return (column.flags & BLOB_FLAG) != 0 ? QStringLiteral("Memo") : QStringLiteral("String");
    switch (column.type) {
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return QStringLiteral("Float");
    case MYSQL_TYPE_TIME: return QStringLiteral("Time");
    case MYSQL_TYPE_BIT: return QStringLiteral("Bits");
    case MYSQL_TYPE_GEOMETRY: return QStringLiteral("Geometry");
    // Any type not listed is named by its number, for error messages.
    default: return QStringLiteral("type %1").arg(int(column.type));
    }
}
