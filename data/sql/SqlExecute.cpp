// Running statements: the busy guard, the error builder and the drain, used by every
// statement of the connection, its queries' and its own set-up statements alike.
#include "data/sql/SqlConnectionImpl.h"
#include "data/sql/SqlResult.h"

TSqlConnection::TImpl::TBusy::TBusy(TImpl &impl) : FImpl(impl)
{
    if (FImpl.Owner.OnBusyBegin)
        FImpl.Owner.OnBusyBegin();
}

TSqlConnection::TImpl::TBusy::~TBusy()
{
    if (FImpl.Owner.OnBusyEnd)
        FImpl.Owner.OnBusyEnd();
}

void TSqlConnection::TImpl::RaiseError(MYSQL *mysql, TPhase phase, const TCharsetConverter *converter) const
{
    const char *text = Library->mysql_error(mysql);
    const QString message = converter ? converter->ToUnicode(text, qstrlen(text)) : QString::fromUtf8(text);
    const unsigned number = Library->mysql_errno(mysql);
    const QString state = QString::fromLatin1(Library->mysql_sqlstate(mysql));
    const bool linkFailed = phase == TPhase::Connecting
        || (phase == TPhase::ReadingRows && EMySQLNativeException(message, number).IsClientError());
    if (linkFailed)
        throw EConnectionFailure(message, number, state);
    throw EStatementFailure(message, number, state);
}

void TSqlConnection::TImpl::FireError(const EDatabaseError &error) const
{
    if (Owner.OnError)
        Owner.OnError(error);
}

TSqlConnection::TOutcome TSqlConnection::TImpl::Run(const QByteArray &statement)
{
    MYSQL *mysql = Mysql;
    const TClientLibrary &lib = *Library;
    const TCharsetConverter *converter = Converter.get();
    TOutcome outcome;
    TBusy busy(*this);
    if (lib.mysql_real_query(mysql, statement.constData(), static_cast<unsigned long>(statement.size())) != 0)
        RaiseError(mysql, TPhase::Sending, converter);
    // Each result of the statement: the first is kept, those after it (a procedure's status,
    // say) are read and dropped.
    for (bool first = true;; first = false) {
        const bool hasRows = lib.mysql_field_count(mysql) != 0;
        MYSQL_RES *result = lib.mysql_store_result(mysql);
        if (!result && hasRows)
            RaiseError(mysql, TPhase::ReadingRows, converter);
        if (first && result)
            outcome.Result = std::make_unique<TSqlResult>(lib, result, Converter);
        else if (result)
            lib.mysql_free_result(result);
        else if (first)
            outcome.RowsAffected = lib.mysql_affected_rows(mysql);
        const int next = lib.mysql_next_result(mysql);
        if (next > 0)
            RaiseError(mysql, TPhase::Sending, converter);
        if (next < 0)
            return outcome;
    }
}

void TSqlConnection::TImpl::Ping()
{
    TBusy busy(*this);
    if (Library->mysql_ping(Mysql) == 0)
        return;
    try {
        RaiseError(Mysql, TPhase::Sending, Converter.get());
    } catch (const EMySQLNativeException &error) {
        // The link failed, not a statement: none was sent. Its event alone, saying so, since
        // the library's text ("during query") would blame the statement that waits.
        if (!error.IsConnectionLost())
            throw;
        throw EConnectionFailure(error.Message() + QStringLiteral(" (the link was found lost before the statement was sent)"),
                                 error.ErrorCode(), error.SqlState());
    }
}

TSqlConnection::TOutcome TSqlConnection::Execute(const std::function<QByteArray()> &buildStatement,
                                                 const std::function<void(const EDatabaseError &)> &statementError,
                                                 TStatementKind kind)
{
    Open();
    for (int repairs = 0;; ++repairs) {
        bool sent = false;
        try {
            // A link the server dropped while idle takes a written statement into the socket
            // and then answers 2013, which would leave its outcome unknown. Asked first, it
            // fails the round trip that changes nothing, and is repaired before the write.
            if (kind == TStatementKind::Writes)
                FImpl->Ping();
            const QByteArray statement = buildStatement();
            sent = true;
            return FImpl->Run(statement);
        } catch (const EMySQLNativeException &error) {
            if (dynamic_cast<const EStatementFailure *>(&error) && statementError)
                statementError(error);
            FImpl->FireError(error);
            if (!error.IsConnectionLost() || FImpl->Cancelled)
                throw;
            if (kind == TStatementKind::Writes && sent && error.MayHaveReachedServer()) {
                // The server may have stored it: running it again could store it twice. The
                // link is mended for what comes next, and the caller told.
                try {
                    FImpl->Repair(error);
                } catch (const EDatabaseError &) {
                    // The repair has logged and given up; the outcome is still the news.
                }
                throw EWriteOutcomeUnknown(error.Message(), error.ErrorCode());
            }
            if (repairs >= Reconnect.RepairsPerStatement) {
                if (OnLost)
                    OnLost();
                Close();
                throw;
            }
            FImpl->Repair(error);
        }
    }
}

TSqlConnection::TOutcome TSqlConnection::RunDirect(const QByteArray &statement)
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("The connection is not open"));
    return FImpl->Run(statement);
}

void TSqlConnection::ExecDirect(const QString &sql)
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("The connection is not open"));
    RunDirect(Converter().FromUnicode(sql));
}
