#include "data/sql/SqlConnection.h"

#include "data/sql/CharsetConverter.h"
#include "data/sql/ClientLibrary.h"
#include "data/sql/SqlQuery.h"

#include <algorithm>
#include <errmsg.h>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Attempts of one repair, and how many repairs one statement may need before the layer stops
// re-running it: a statement that itself ends its connection would otherwise run for ever.
constexpr int ReconnectAttempts = 3;
constexpr int MaxRepairsPerStatement = 3;

bool IsOff(const QString &value)
{
    return value.compare(u"False", Qt::CaseInsensitive) == 0 || value == u"0"
        || value.compare(u"No", Qt::CaseInsensitive) == 0;
}

bool IsOn(const QString &value)
{
    return value.compare(u"True", Qt::CaseInsensitive) == 0 || value == u"1"
        || value.compare(u"Yes", Qt::CaseInsensitive) == 0;
}

} // namespace

class TSqlConnection::TImpl {
public:
    explicit TImpl(TSqlConnection &owner) : Owner(owner) {}

    TSqlConnection &Owner;
    const TClientLibrary *Library = nullptr;
    MYSQL *Mysql = nullptr;
    std::unique_ptr<TCharsetConverter> Converter;
    std::vector<TSqlQuery *> Queries;

    // Calls that wait for the server show the busy cursor, balanced also when they raise.
    class TBusy {
    public:
        explicit TBusy(TImpl &impl) : FImpl(impl)
        {
            if (FImpl.Owner.OnBusyBegin)
                FImpl.Owner.OnBusyBegin();
        }
        ~TBusy()
        {
            if (FImpl.Owner.OnBusyEnd)
                FImpl.Owner.OnBusyEnd();
        }
        TBusy(const TBusy &) = delete;
        TBusy &operator=(const TBusy &) = delete;

    private:
        TImpl &FImpl;
    };

    EMySQLNativeException NativeError(MYSQL *mysql, const TCharsetConverter *converter) const
    {
        const char *text = Library->mysql_error(mysql);
        const QString message = converter ? converter->ToUnicode(text, qstrlen(text)) : QString::fromUtf8(text);
        return EMySQLNativeException(message, Library->mysql_errno(mysql), QString::fromLatin1(Library->mysql_sqlstate(mysql)));
    }

    void FireError(const EDatabaseError &error) const
    {
        if (Owner.OnError)
            Owner.OnError(error);
    }

    unsigned NumberParam(const QString &name, unsigned absent) const
    {
        if (!Owner.HasParam(name))
            return absent;
        bool ok = false;
        const unsigned value = Owner.Param(name).trimmed().toUInt(&ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("The connection parameter %1 is not a number: \"%2\"").arg(name, Owner.Param(name)));
        return value;
    }

    void CloseLink()
    {
        if (Mysql)
            Library->mysql_close(Mysql);
        Mysql = nullptr;
        Converter.reset();
    }

    // One attempt: library, options, connect, character set, AfterConnect. Leaves the link
    // closed when anything fails.
    void ConnectOnce()
    {
        if (Owner.BeforeConnect)
            Owner.BeforeConnect();
        if (Owner.Param(QStringLiteral("DriverID")).compare(u"MySQL", Qt::CaseInsensitive) != 0)
            throw EDatabaseError(QStringLiteral("The connection has no driver: its parameters lack \"DriverID=MySQL\""));
        Library = &TClientLibrary::Load(Owner.VendorLib);

        const unsigned port = NumberParam(QStringLiteral("Port"), 3306);
        std::optional<unsigned> timeouts[3];
        const mysql_option timeoutOptions[3] = {MYSQL_OPT_CONNECT_TIMEOUT, MYSQL_OPT_READ_TIMEOUT, MYSQL_OPT_WRITE_TIMEOUT};
        const QString timeoutNames[3] = {QStringLiteral("LoginTimeout"), QStringLiteral("ReadTimeout"), QStringLiteral("WriteTimeout")};
        for (int i = 0; i < 3; ++i)
            if (Owner.HasParam(timeoutNames[i]))
                timeouts[i] = NumberParam(timeoutNames[i], 0);

        // Names and credentials travel in the requested set when we know it.
        const QString requestedSet = Owner.Param(QStringLiteral("CharacterSet"));
        std::unique_ptr<TCharsetConverter> credentialsSet;
        if (!TCharsetConverter::SystemName(requestedSet).isEmpty())
            credentialsSet = std::make_unique<TCharsetConverter>(requestedSet);
        const auto encode = [&](const QString &name) {
            const QString value = Owner.Param(name);
            return credentialsSet ? credentialsSet->FromUnicode(value) : value.toUtf8();
        };
        const QByteArray host = encode(QStringLiteral("Server")), user = encode(QStringLiteral("User_Name")),
                         password = encode(QStringLiteral("Password")), database = encode(QStringLiteral("Database")),
                         charset = requestedSet.toLatin1();

        MYSQL *mysql = Library->mysql_init(nullptr);
        if (!mysql)
            throw EDatabaseError(QStringLiteral("The client library could not make a connection handle (out of memory)"));
        for (int i = 0; i < 3; ++i)
            if (timeouts[i])
                Library->mysql_options(mysql, timeoutOptions[i], &*timeouts[i]);
        if (!charset.isEmpty())
            Library->mysql_options(mysql, MYSQL_SET_CHARSET_NAME, charset.constData());
        if (!IsOff(Owner.Param(QStringLiteral("Compress"))))
            Library->mysql_options(mysql, MYSQL_OPT_COMPRESS, nullptr);
        const bool useSsl = IsOn(Owner.Param(QStringLiteral("UseSSL")));
        if (useSsl) {
            const my_bool enforce = 1;
            Library->mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
        }

        bool connected;
        {
            TBusy busy(*this);
            connected = Library->mysql_real_connect(mysql, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                                                    password.constData(), database.isEmpty() ? nullptr : database.constData(),
                                                    port, nullptr, CLIENT_MULTI_RESULTS) != nullptr;
        }
        if (!connected) {
            EMySQLNativeException error = NativeError(mysql, credentialsSet.get());
            Library->mysql_close(mysql);
            // This client library reports a refused or unanswered TCP connection as 2002, the
            // number of a missing local socket, though with the text of 2003. Over TCP it is
            // the server that cannot be reached, which the repair is for.
            const bool overTcp = !host.isEmpty() && host != "localhost";
            if (error.ErrorCode() == CR_CONNECTION_ERROR && overTcp)
                error = EMySQLNativeException(error.Message(), CR_CONN_HOST_ERROR, error.SqlState());
            throw error;
        }
        // The library's enforcement option lets a server without encryption through in the
        // clear; an encrypted connection was asked for, so refuse a plain one.
        if (useSsl && !Library->mysql_get_ssl_cipher(mysql)) {
            Library->mysql_close(mysql);
            throw EMySQLNativeException(QStringLiteral("SSL connection error: the server does not support an encrypted connection"),
                                        CR_SSL_CONNECTION_ERROR, QStringLiteral("HY000"));
        }
        try {
            Converter = std::make_unique<TCharsetConverter>(QString::fromLatin1(Library->mysql_character_set_name(mysql)));
            Mysql = mysql;
            if (Owner.AfterConnect)
                Owner.AfterConnect(Owner);
        } catch (...) {
            Mysql = mysql;
            CloseLink();
            throw;
        }
    }

    // A lost link: close it and try again. Returns when an attempt succeeded; otherwise the
    // last attempt's error is raised after OnLost.
    void Repair(const EMySQLNativeException &first)
    {
        CloseLink();
        EMySQLNativeException last = first;
        for (int attempt = 1; attempt <= ReconnectAttempts; ++attempt) {
            if (attempt > 1 && Owner.ReconnectDelayMs > 0) {
                // A plain sleep: an event loop here would let a timer use the connection.
                TBusy busy(*this);
                std::this_thread::sleep_for(std::chrono::milliseconds(Owner.ReconnectDelayMs));
            }
            try {
                ConnectOnce();
                return;
            } catch (const EMySQLNativeException &error) {
                FireError(error);
                last = error;
            }
        }
        if (Owner.OnLost)
            Owner.OnLost();
        Owner.Close();
        throw last;
    }

    void Open()
    {
        try {
            ConnectOnce();
        } catch (const EMySQLNativeException &error) {
            FireError(error);
            if (!error.IsConnectionLost())
                throw;
            Repair(error);
        }
    }
};

TSqlConnection::TSqlConnection() : FImpl(std::make_unique<TImpl>(*this)) {}

TSqlConnection::~TSqlConnection()
{
    FImpl->CloseLink();
}

void TSqlConnection::Open()
{
    if (!Connected())
        FImpl->Open();
}

void TSqlConnection::Close()
{
    // Copy: closing a query never unregisters it, but stay safe against a handler that does.
    const std::vector<TSqlQuery *> queries = FImpl->Queries;
    for (TSqlQuery *query : queries)
        query->Close();
    FImpl->CloseLink();
}

bool TSqlConnection::Connected() const { return FImpl->Mysql != nullptr; }

QString TSqlConnection::CharacterSet() const
{
    return FImpl->Converter ? FImpl->Converter->Name() : QString();
}

void TSqlConnection::ExecDirect(const QString &sql)
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("The connection is not open"));
    const QByteArray bytes = Converter().FromUnicode(sql);
    const TClientLibrary &lib = Library();
    MYSQL *mysql = Handle();
    TImpl::TBusy busy(*FImpl);
    if (lib.mysql_real_query(mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        throw FImpl->NativeError(mysql, FImpl->Converter.get());
    for (;;) {
        if (MYSQL_RES *result = lib.mysql_store_result(mysql))
            lib.mysql_free_result(result);
        else if (lib.mysql_errno(mysql) != 0)
            throw FImpl->NativeError(mysql, FImpl->Converter.get());
        const int next = lib.mysql_next_result(mysql);
        if (next > 0)
            throw FImpl->NativeError(mysql, FImpl->Converter.get());
        if (next < 0)
            break;
    }
}

const TClientLibrary &TSqlConnection::Library() const
{
    if (!FImpl->Library)
        throw EDatabaseError(QStringLiteral("The client library is not loaded"));
    return *FImpl->Library;
}

st_mysql *TSqlConnection::Handle() const
{
    if (!FImpl->Mysql)
        throw EDatabaseError(QStringLiteral("The connection is not open"));
    return FImpl->Mysql;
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
    const unsigned long length = Library().mysql_real_escape_string(Handle(), quoted.data() + 1, raw.constData(),
                                                                    static_cast<unsigned long>(raw.size()));
    quoted[qsizetype(length) + 1] = '\'';
    quoted.truncate(qsizetype(length) + 2);
    return quoted;
}

void TSqlConnection::RunWithRepair(const std::function<void()> &action,
                                   const std::function<void(const EDatabaseError &)> &queryError)
{
    Open();
    for (int repairs = 0;; ++repairs) {
        try {
            action();
            return;
        } catch (const EMySQLNativeException &error) {
            if (queryError)
                queryError(error);
            FImpl->FireError(error);
            if (!error.IsConnectionLost())
                throw;
            if (repairs == MaxRepairsPerStatement) {
                if (OnLost)
                    OnLost();
                Close();
                throw;
            }
            FImpl->Repair(error);
        }
    }
}

void TSqlConnection::RegisterQuery(TSqlQuery *query)
{
    FImpl->Queries.push_back(query);
}

void TSqlConnection::UnregisterQuery(TSqlQuery *query)
{
    std::erase(FImpl->Queries, query);
}
