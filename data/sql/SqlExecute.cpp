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
            outcome.Result = std::make_unique<TSqlResult>(lib, result);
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

TSqlConnection::TOutcome TSqlConnection::Execute(const std::function<QByteArray()> &buildStatement,
                                                 const std::function<void(const EDatabaseError &)> &statementError)
{
    Open();
    for (int repairs = 0;; ++repairs) {
        try {
            return FImpl->Run(buildStatement());
        } catch (const EMySQLNativeException &error) {
            if (dynamic_cast<const EStatementFailure *>(&error) && statementError)
                statementError(error);
            FImpl->FireError(error);
            if (!error.IsConnectionLost())
                throw;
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

void TSqlConnection::ExecDirect(const QString &sql)
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("The connection is not open"));
    FImpl->Run(Converter().FromUnicode(sql));
}
