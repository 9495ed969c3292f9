#include "data/sql/SqlConnection.h"

#include "data/sql/SqlConnectionImpl.h"
#include "data/sql/SqlQuery.h"
#include "platform/SocketShutdown.h"

#include <algorithm>

TSqlConnection::TSqlConnection() : FImpl(std::make_unique<TImpl>(*this)) {}

TSqlConnection::~TSqlConnection()
{
    FImpl->CloseLink();
}

void TSqlConnection::Open()
{
    if (Connected())
        return;
    // Not a lost link: there is no server named to repair a link to.
    if (!FParamsRefused.isEmpty())
        throw EDatabaseError(FParamsRefused);
    FImpl->Open();
}

void TSqlConnection::Close()
{
    // Copy: closing a query never detaches it, but stay safe against a handler that does.
    const std::vector<TSqlQuery *> queries = FImpl->Queries;
    for (TSqlQuery *query : queries)
        query->Close();
    FImpl->CloseLink();
}

void TSqlConnection::Cancel()
{
    FImpl->Cancelled = true;
    {
        // The socket is shut, not closed: the library still owns it and closes it with the
        // link, on its own thread; a read waiting on it returns at once.
        const std::lock_guard lock(FImpl->LinkGuard);
        if (FImpl->Socket >= 0)
            ShutDownSocket(FImpl->Socket);
    }
    FImpl->Woken.notify_all();
}

bool TSqlConnection::Cancelled() const { return FImpl->Cancelled; }

void TSqlConnection::DropLink()
{
    FImpl->CloseLink();
}

bool TSqlConnection::Connected() const { return FImpl->Mysql != nullptr; }

unsigned long TSqlConnection::ServerThreadId() const
{
    return FImpl->Mysql ? FImpl->Library->mysql_thread_id(FImpl->Mysql) : 0;
}

QString TSqlConnection::CharacterSet() const
{
    return FImpl->Converter ? FImpl->Converter->Name() : QString();
}

const TCharsetConverter &TSqlConnection::Converter() const
{
    if (!FImpl->Converter)
        throw EDatabaseError(QStringLiteral("The connection is not open"));
    return *FImpl->Converter;
}

QByteArray TSqlConnection::Escape(const QString &text) const
{
    const QByteArray raw = Converter().FromUnicode(text);
    QByteArray quoted(raw.size() * 2 + 3, Qt::Uninitialized);
    quoted[0] = '\'';
    const unsigned long length = FImpl->Library->mysql_real_escape_string(FImpl->Mysql, quoted.data() + 1, raw.constData(),
                                                                          static_cast<unsigned long>(raw.size()));
    quoted[qsizetype(length) + 1] = '\'';
    quoted.truncate(qsizetype(length) + 2);
    return quoted;
}

TScanRules TSqlConnection::ScanRules() const
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("The connection is not open"));
    // The server tells its sql_mode's backslash rule in every reply's status, which is also
    // what the library's escaping follows.
    TScanRules rules;
    rules.BackslashEscapes = (FImpl->Mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0;
    rules.ServerVersion = FImpl->Library->mysql_get_server_version(FImpl->Mysql);
    return rules;
}

void TSqlConnection::Attach(TSqlQuery *query)
{
    FImpl->Queries.push_back(query);
}

void TSqlConnection::Detach(TSqlQuery *query)
{
    std::erase(FImpl->Queries, query);
}
