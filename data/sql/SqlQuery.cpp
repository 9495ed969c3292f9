/*
 * Keeps a statement as lines, finds its :name parameters, and fills in their values as literals
 * each time a statement is built. Rows are fetched through the connection and walked with a
 * current row. Changing the lines closes the query and rebuilds the parameters. Open and
 * OpenDirect build the text and pass the result to Show, which binds the fields to its columns
 * before keeping it; Close and TakeRows both go through Detach. FCurrent is the row that
 * navigation moves, and FActiveRecord is the row the fields read: the two are equal except inside
 * a TActiveRecordScope. Every change is signalled through the Notify methods, which hold signals
 * back while controls are disabled.
 */
#include "data/sql/SqlQuery.h"

#include "data/sql/CharsetConverter.h"
#include "data/sql/SqlConnection.h"
#include "data/sql/SqlFieldTypes.h"
#include "data/sql/SqlParamScanner.h"
#include "data/sql/SqlResult.h"

TSqlQuery::TSqlQuery(TSqlConnection &connection, const QString &name, QObject *parent)
    : QObject(parent), FConnection(connection), FName(name)
{
    // Registers with the connection, and the destructor undoes it; the connection is held by
    // reference, so it must outlive the query.
    FConnection.Attach(this);
}

TSqlQuery::~TSqlQuery()
{
    FConnection.Detach(this);
}

QString TSqlQuery::Prefixed(const QString &message) const
{
    // An unnamed query gives the bare message; a query named Orders turns "x" into "Orders: x".
    return FName.isEmpty() ? message : FName + QStringLiteral(": ") + message;
}

// ---- statement ----------------------------------------------------------------------------

void TSqlQuery::SetSQL(const QStringList &lines)
{
    // Closing first means open rows never outlive the text that produced them.
    Close();
    FSQL = lines;
    RebuildParams();
}

void TSqlQuery::AddLine(const QString &line)
{
    Close();
    FSQL.append(line);
    RebuildParams();
}

void TSqlQuery::RemoveLine(qsizetype index)
{
    // Checked before Close, so a bad index raises and leaves an open query open.
    if (index < 0 || index >= FSQL.size())
        throw EDatabaseError(Prefixed(QStringLiteral("List index out of bounds (%1)").arg(index)));
    Close();
    FSQL.removeAt(index);
    RebuildParams();
}

QString TSqlQuery::Text() const
{
    return FSQL.join(u'\n');
}

void TSqlQuery::RebuildParams()
{
    // The names are known before any session says how it reads the text, so a name counts when
    // either backslash rule finds it; the statement itself is built by the session's rule.
    // Parameters that stay in the text keep their values.
    TScanRules literalBackslash;
    literalBackslash.BackslashEscapes = false;
    std::vector<TParamRef> refs = ScanParams(Text());
    const std::vector<TParamRef> more = ScanParams(Text(), literalBackslash);
    refs.insert(refs.end(), more.begin(), more.end());
    std::vector<std::unique_ptr<TSqlParam>> params;
    for (const TParamRef &ref : refs) {
        // Parameters moved out of FParams leave null slots behind, hence the null check; one test
        // serves both the new list and the old one.
        const auto same = [&](const std::unique_ptr<TSqlParam> &p) { return p && p->Name().compare(ref.Name, Qt::CaseInsensitive) == 0; };
        // A name met twice, in any case, keeps its first spelling: ":Id ... :ID" gives one
        // parameter named Id.
        if (std::any_of(params.begin(), params.end(), same))
            continue;
        const auto kept = std::find_if(FParams.begin(), FParams.end(), same);
        // Moving the old object keeps its value and the address a caller got from ParamByName; a
        // parameter whose name left the text is destroyed with the old list.
        params.push_back(kept != FParams.end() ? std::move(*kept) : std::make_unique<TSqlParam>(ref.Name));
    }
    FParams = std::move(params);
}

TSqlParam &TSqlQuery::ParamByName(const QString &name)
{
    for (const auto &param : FParams)
        if (param->Name().compare(name, Qt::CaseInsensitive) == 0)
            return *param;
    throw EDatabaseError(Prefixed(QStringLiteral("Parameter '%1' not found").arg(name)));
}

void TSqlQuery::RefuseUnheld(const TSqlParam &param, const TCharsetConverter &converter) const
{
    const QList<char32_t> unheld = converter.Unheld(param.FString);
    if (unheld.isEmpty())
        return;
    QString shown;
    // Each character is shown as U+ with at least four upper-case hex digits, separated by spaces:
    // 0xE9 and 0x1F600 give "U+00E9 U+1F600".
    for (const char32_t character : unheld)
        shown += (shown.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
    throw ETextNotHeld(Prefixed(QStringLiteral("Parameter '%1' holds characters that the character set %2 of the connection cannot hold: %3")
                                    .arg(param.Name(), converter.Name(), shown)),
                       param.Name(), converter.Name(), unheld);
}

// Every value is substituted into the text as a literal of the server's: a number, NULL, or a
// string escaped for the connection's character set. Nothing of a value is spliced raw.
QByteArray TSqlQuery::BuildStatement() const
{
    const QString text = Text();
    const TCharsetConverter &converter = FConnection.Converter();
    QByteArray statement;
    statement.reserve(text.size() + 16);
    qsizetype done = 0;
    // The text is scanned again with the session's own rules, so the positions used for splicing
    // come from how this session reads it.
    for (const TParamRef &ref : ScanParams(text, FConnection.ScanRules())) {
        // done is the first character not yet copied: for "SELECT :a + 1", "SELECT " is copied,
        // done becomes 9, and " + 1" is copied after the loop.
        statement += converter.FromUnicode(QStringView(text).mid(done, ref.Begin - done));
        done = ref.Begin + ref.Length;
        const TSqlParam *param = nullptr;
        for (const auto &p : FParams)
            if (p->Name().compare(ref.Name, Qt::CaseInsensitive) == 0)
                param = p.get();
        // A reference with no parameter object is sent as NULL, and so is a cleared parameter.
        if (!param || param->FKind == TSqlParam::TKind::Null)
            statement += "NULL";
        else if (param->FKind == TSqlParam::TKind::Integer)
            statement += QByteArray::number(param->FInteger);
        else {
            // Runs before the value is escaped or sent, so a refusal leaves nothing half sent.
            if (RefuseUnheldText)
                RefuseUnheld(*param, converter);
            statement += FConnection.Escape(param->FString);
        }
    }
    statement += converter.FromUnicode(QStringView(text).mid(done));
    return statement;
}

// ---- fields -------------------------------------------------------------------------------

void TSqlQuery::DefineField(const QString &name, TFieldType type, int size, bool required)
{
    // The first definition drops the fields taken from a result's columns; no method here sets
    // FPersistentFields back to false.
    if (!FPersistentFields) {
        FFields.clear();
        FPersistentFields = true;
    }
    FFields.push_back(std::make_unique<TField>(*this, name, type, size, required));
}

TField *TSqlQuery::FindField(const QString &name)
{
    // Callers nearly always spell the name as it was defined, and walks over a whole list read
    // several fields per row: try the cheap exact comparison before the case-blind one.
    for (const auto &field : FFields)
        if (field->FieldName() == name)
            return field.get();
    for (const auto &field : FFields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    // Null rather than an exception; FieldByName raises instead.
    return nullptr;
}

TField &TSqlQuery::FieldByName(const QString &name)
{
    if (TField *field = FindField(name))
        return *field;
    throw EDatabaseError(Prefixed(QStringLiteral("Field '%1' not found").arg(name)));
}

int TSqlQuery::FieldCount() const { return static_cast<int>(FFields.size()); }

TField &TSqlQuery::Field(int index)
{
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(Prefixed(QStringLiteral("Field index out of range (%1)").arg(index)));
    return *FFields[static_cast<size_t>(index)];
}

void TSqlQuery::BindFields(const TSqlResult &result)
{
    const TCharsetConverter &converter = result.Converter();
    std::vector<QString> columnNames;
    // Each column name is converted once; Converter() raises when the result has no character set.
    for (int c = 0; c < result.ColumnCount(); ++c)
        columnNames.push_back(converter.ToUnicode(result.Column(c).name, result.Column(c).name_length));
    const auto columnOf = [&](const QString &name) {
        // When a result repeats a name, the first matching column wins.
        for (int c = 0; c < result.ColumnCount(); ++c)
            if (columnNames[size_t(c)].compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };

    // Without defined fields, each column becomes a field of its own kind, with its size from the
    // column's length and Required from its NOT NULL flag.
    if (!FPersistentFields) {
        FFields.clear();
        for (int c = 0; c < result.ColumnCount(); ++c) {
            const MYSQL_FIELD &column = result.Column(c);
            FFields.push_back(std::make_unique<TField>(*this, columnNames[size_t(c)], FieldTypeOf(column),
                                                       int(column.length), (column.flags & NOT_NULL_FLAG) != 0));
            FFields.back()->FColumn = c;
        }
        return;
    }
    // Every defined field needs a column that it can read; extra columns are ignored. On a throw,
    // the fields already passed point at the new columns, but the result is not kept.
    for (const auto &field : FFields) {
        const int c = columnOf(field->FieldName());
        if (c < 0)
            throw EDatabaseError(Prefixed(QStringLiteral("Field '%1' not found in the result").arg(field->FieldName())));
        if (!FieldFits(field->DataType(), result.Column(c)))
            throw EDatabaseError(Prefixed(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                                              .arg(field->FieldName(), FieldTypeName(field->DataType()),
                                                   ColumnTypeName(result.Column(c)))));
        field->FColumn = c;
    }
}

// ---- open, run, close ---------------------------------------------------------------------

void TSqlQuery::FireError(const EDatabaseError &error)
{
    if (OnError)
        OnError(error);
}

std::function<void(const EDatabaseError &)> TSqlQuery::StatementError()
{
    // Lets a failing statement reach OnError; it captures this, so it is usable only while the
    // query lives.
    return [this](const EDatabaseError &error) { FireError(error); };
}

void TSqlQuery::Open()
{
    // An open query is left as it is, with its rows not fetched again; Close first to run the
    // statement again.
    if (Active())
        return;
    // The statement is passed as a function, so the text is built when the connection calls it,
    // with the converter and scan rules the connection has then.
    std::unique_ptr<TSqlResult> result = FConnection.Execute([this] { return BuildStatement(); }, StatementError()).Result;
    // A statement that returns no result set raises here; ExecSQL is the method for those.
    if (!result)
        throw EDatabaseError(Prefixed(QStringLiteral("The statement returned no rows to open")));
    Show(std::move(result));
}

void TSqlQuery::OpenDirect()
{
    // Unlike Open, an open query is closed and the statement runs again.
    Close();
    if (!FConnection.Connected())
        throw EDatabaseError(Prefixed(QStringLiteral("The connection is not open")));
    std::unique_ptr<TSqlResult> result = FConnection.RunDirect(BuildStatement()).Result;
    if (!result)
        throw EDatabaseError(Prefixed(QStringLiteral("The statement returned no rows to open")));
    Show(std::move(result));
}

void TSqlQuery::Show(std::unique_ptr<TSqlResult> result)
{
    // Binding comes first: if it throws, the result is freed with the argument and FResult stays
    // empty.
    BindFields(*result);
    FResult = std::move(result);
    // With 3 rows, row 0 is current, Bof is true and Eof is false; with none, FCurrent is -1 and
    // both flags are true.
    FCurrent = FResult->RowCount() > 0 ? 0 : -1;
    FActiveRecord = FCurrent;
    FBof = true;
    FEof = FCurrent < 0;
    NotifyDataChanged();
}

void TSqlQuery::Open(TFetchedRows &&rows)
{
    Close();
    // Close runs first, so the query ends closed when there are no rows or binding fails.
    if (!rows.FResult)
        throw EDatabaseError(Prefixed(QStringLiteral("No rows to show")));
    Show(std::move(rows.FResult));
}

TFetchedRows TSqlQuery::TakeRows()
{
    TFetchedRows rows;
    if (!FResult)
        return rows;
    // The rows leave the connection's thread: their texts must not share its converter.
    FResult->UseOwnConverter();
    rows.FResult = Detach();
    return rows;
}

void TSqlQuery::Close()
{
    // A query that is already closed is left alone and signals no DataChanged.
    if (FResult)
        Detach();
}

std::unique_ptr<TSqlResult> TSqlQuery::Detach()
{
    std::unique_ptr<TSqlResult> result = std::move(FResult);
    // Fields taken from columns go with the result; defined fields stay, with their FColumn from
    // the last bind.
    if (!FPersistentFields)
        FFields.clear();
    FCurrent = FActiveRecord = -1;
    FBof = FEof = true;
    NotifyDataChanged();
    return result;
}

bool TSqlQuery::Active() const { return FResult != nullptr; }

void TSqlQuery::ExecSQL()
{
    Close();
    // Reset before running, so a statement that throws leaves RowsAffected at 0 rather than at the
    // previous count.
    FRowsAffected = 0;
    // Statements without rows are the ones that change data.
    FRowsAffected = FConnection.Execute([this] { return BuildStatement(); }, StatementError(),
                                        TSqlConnection::TStatementKind::Writes).RowsAffected;
}

quint64 TSqlQuery::RowsAffected() const { return FRowsAffected; }

// ---- navigation ---------------------------------------------------------------------------

int TSqlQuery::RecordCount() const { return FResult ? FResult->RowCount() : 0; }
int TSqlQuery::RecNo() const { return FResult && FCurrent >= 0 ? FCurrent + 1 : 0; }
bool TSqlQuery::Eof() const { return FEof; }
bool TSqlQuery::Bof() const { return FBof; }
bool TSqlQuery::IsEmpty() const { return RecordCount() == 0; }

void TSqlQuery::MoveTo(int row)
{
    // Only a real move is signalled; both end flags are cleared, and First and Last set theirs
    // again afterwards.
    const bool moved = row != FCurrent;
    FCurrent = FActiveRecord = row;
    FBof = FEof = false;
    if (moved)
        NotifyCurrentChanged();
}

void TSqlQuery::SetRecNo(int recNo)
{
    if (IsEmpty())
        return;
    // With 5 rows, 9 makes row 5 current and 0 makes row 1 current.
    MoveTo(std::clamp(recNo, 1, RecordCount()) - 1);
}

void TSqlQuery::First()
{
    if (IsEmpty()) {
        FBof = FEof = true;
        return;
    }
    MoveTo(0);
    // MoveTo cleared Bof, so it is set again after the move.
    FBof = true;
}

void TSqlQuery::Last()
{
    if (IsEmpty()) {
        FBof = FEof = true;
        return;
    }
    MoveTo(RecordCount() - 1);
    FEof = true;
}

void TSqlQuery::Next()
{
    // At the last row, or on a closed query, where FCurrent is -1 and RecordCount is 0, only Eof
    // is set and the row stays.
    if (FCurrent + 1 < RecordCount())
        MoveTo(FCurrent + 1);
    else
        FEof = true;
}

void TSqlQuery::Prior()
{
    // At the first row, or with no current row, only Bof is set.
    if (FCurrent > 0)
        MoveTo(FCurrent - 1);
    else
        FBof = true;
}

bool TSqlQuery::Locate(const QString &fieldName, const std::function<bool(const TField &)> &test)
{
    // Raises before any row is read when the field does not exist.
    const TField &field = FieldByName(fieldName);
    for (int row = 0; row < RecordCount(); ++row) {
        bool found;
        {
            // The scope points the field at row only during the test and restores the active
            // record before MoveTo, even when test throws; the rows tested are not signalled.
            TActiveRecordScope scope(*this, row);
            found = test(field);
        }
        if (found) {
            MoveTo(row);
            return true;
        }
    }
    return false;
}

TSqlQuery::TActiveRecordScope::TActiveRecordScope(TSqlQuery &query, int row) : FQuery(query), FSaved(query.FActiveRecord)
{
    FQuery.FActiveRecord = row;
}

TSqlQuery::TActiveRecordScope::~TActiveRecordScope()
{
    FQuery.FActiveRecord = FSaved;
}

// ---- controls -----------------------------------------------------------------------------

void TSqlQuery::DisableControls()
{
    ++FDisableCount;
}

void TSqlQuery::EnableControls()
{
    // An Enable without a matching Disable is ignored, so the count never drops below zero.
    if (FDisableCount == 0)
        return;
    // Any number of changes while disabled, current-row moves included, collapse into one
    // DataChanged at the last Enable; no CurrentChanged follows them.
    if (--FDisableCount == 0 && FChangedWhileDisabled) {
        FChangedWhileDisabled = false;
        emit DataChanged();
    }
}

void TSqlQuery::NotifyDataChanged()
{
    if (FDisableCount > 0)
        FChangedWhileDisabled = true;
    else
        emit DataChanged();
}

void TSqlQuery::NotifyCurrentChanged()
{
    if (FDisableCount > 0)
        FChangedWhileDisabled = true;
    else
        emit CurrentChanged(RecNo());
}
