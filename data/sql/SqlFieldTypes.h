#pragma once
// Which column types a field of each kind can read.
#include "data/sql/SqlQuery.h"

#include <mysql.h>

TFieldType FieldTypeOf(const MYSQL_FIELD &column);       // the kind a result column gets by itself
bool FieldFits(TFieldType type, const MYSQL_FIELD &column);
QString FieldTypeName(TFieldType type);
QString ColumnTypeName(const MYSQL_FIELD &column);
