// The user-list tick of the two peers: the bare client library and Qt's QSqlQueryModel.
#include "bench/LoopPeers.h"

#include <QColor>
#include <QCoreApplication>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

const QColor Fuchsia(255, 0, 255);

int ColumnOf(MYSQL_RES *result, const char *name)
{
    const unsigned columns = mysql_num_fields(result);
    const MYSQL_FIELD *fields = mysql_fetch_fields(result);
    for (unsigned i = 0; i < columns; ++i)
        if (std::strcmp(fields[i].name, name) == 0)
            return static_cast<int>(i);
    throw std::runtime_error(std::string("no column ") + name);
}

} // namespace

void ReturnToEventLoop()
{
    QCoreApplication::processEvents();
}

bool HasFuchsia(const QImage &image)
{
    const QRgb fuchsia = Fuchsia.rgb();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xff000000u) == fuchsia)
                return true;
    }
    return false;
}

// ---- raw ----------------------------------------------------------------------------------------

TTickRaw::TTickRaw(std::string database, bool compress) : FDatabase(std::move(database)), FCompress(compress) {}

TTickRaw::~TTickRaw()
{
    if (FMysql)
        mysql_close(FMysql);
}

void TTickRaw::Start()
{
    FMysql = RawConnect(FDatabase, FCompress);
    FSql = UserListStatement();
}

void TTickRaw::Run()
{
    const int remembered = FSelectedAccount;
    if (mysql_real_query(FMysql, FSql.data(), FSql.size()) != 0)
        throw std::runtime_error(mysql_error(FMysql));
    MYSQL_RES *result = mysql_store_result(FMysql);
    if (!result)
        throw std::runtime_error(mysql_error(FMysql));
    const int accountId = ColumnOf(result, "account_id"), flag = ColumnOf(result, "admin01_read");
    FRows = static_cast<long long>(mysql_num_rows(result));
    FNewMessage = false;
    FSelectedAccount = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        if (!row[flag] || std::atoi(row[flag]) == 0)
            FNewMessage = true;
        FSelectedAccount = std::atoi(row[accountId]);
        if (FSelectedAccount == remembered)
            break;
    }
    mysql_free_result(result);
}

// ---- Qt -----------------------------------------------------------------------------------------

namespace {

// What a Qt developer colours unread rows with: the model's background role, read from the
// row's flag (NULL reads as 0).
class TUnreadModel : public QSqlQueryModel {
public:
    int FlagColumn = -1;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (role == Qt::BackgroundRole) {
            if (FlagColumn >= 0 && QSqlQueryModel::data(index.siblingAtColumn(FlagColumn)).toInt() == 0)
                return Fuchsia;
            return QVariant();
        }
        return QSqlQueryModel::data(index, role);
    }
};

struct TShownColumn {
    const char *Name;
    const char *Title;
    int Width;
};

// The columns of the console's grid, with its titles and widths.
const TShownColumn ShownColumns[] = {
    {"account_id", "ЛС", 32},
    {"login", "Логин", 50},
    {"date_last_write", "Дата сообщения", 147},
    {"date_last_read", "Дата последнего чтения", 100},
};

} // namespace

struct TTickQt::TImpl {
    std::string Database;
    bool Compress;
    QString ConnectionName = QStringLiteral("bench_tick");
    QString Sql;
    TUnreadModel Model;
    QTableView View;
    int AccountColumn = -1;

    ~TImpl()
    {
        View.setModel(nullptr);
        Model.clear();
        QSqlDatabase::removeDatabase(ConnectionName);
    }

    // A model reset forgets the header's hidden columns and widths: a Qt program sets them
    // again after each query.
    void ShowColumns()
    {
        const QSqlRecord record = Model.record();
        AccountColumn = record.indexOf(QStringLiteral("account_id"));
        Model.FlagColumn = record.indexOf(QStringLiteral("admin01_read"));
        for (int c = 0; c < record.count(); ++c)
            View.setColumnHidden(c, true);
        for (const TShownColumn &column : ShownColumns) {
            const int c = record.indexOf(QString::fromUtf8(column.Name));
            View.setColumnHidden(c, false);
            View.setColumnWidth(c, column.Width);
            Model.setHeaderData(c, Qt::Horizontal, QString::fromUtf8(column.Title));
        }
    }

    void Query()
    {
        Model.setQuery(Sql, QSqlDatabase::database(ConnectionName, false));
        if (Model.lastError().isValid())
            throw std::runtime_error(Model.lastError().text().toStdString());
        ShowColumns();
    }
};

TTickQt::TTickQt(std::string database, bool compress) : F(std::make_unique<TImpl>())
{
    F->Database = std::move(database);
    F->Compress = compress;
}

TTickQt::~TTickQt() = default;

void TTickQt::Start()
{
    const std::string failure = OpenQtDatabase(F->ConnectionName, F->Database, F->Compress);
    if (!failure.empty())
        throw std::runtime_error(failure);
    F->Sql = QString::fromStdString(UserListStatement());
    F->View.setModel(&F->Model);
    F->View.setSelectionBehavior(QAbstractItemView::SelectRows);
    F->View.setSelectionMode(QAbstractItemView::SingleSelection);
    F->View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    F->View.show();
    F->Query();
    // The page itself is the size of the console's; the headers and the scroll bars come around
    // it (settled twice: a scroll bar may come or go with the first size).
    for (int pass = 0; pass < 2; ++pass) {
        ReturnToEventLoop();
        const QSize frame = F->View.size() - F->View.viewport()->size();
        F->View.resize(PageWidth + frame.width(), PageHeight + frame.height());
    }
    ReturnToEventLoop();
    // A shown view makes its first row current by itself; the first tick starts with none, as
    // the other peers' does, and ends on the last row.
    F->View.selectionModel()->clear();
}

void TTickQt::Run()
{
    TUnreadModel &model = F->Model;
    // The selection goes with the old rows: remember its account first.
    const QModelIndex current = F->View.currentIndex();
    const int remembered =
        current.isValid() ? model.data(model.index(current.row(), F->AccountColumn)).toInt() : 0;
    F->Query();
    FRows = model.rowCount();
    FNewMessage = false;
    int row = 0;
    for (; row < FRows; ++row) {
        if (model.data(model.index(row, model.FlagColumn)).toInt() == 0)
            FNewMessage = true;
        if (model.data(model.index(row, F->AccountColumn)).toInt() == remembered)
            break;
    }
    if (row == FRows)
        row = static_cast<int>(FRows) - 1;
    FSelectedAccount = row >= 0 ? model.data(model.index(row, F->AccountColumn)).toInt() : 0;
    if (row >= 0) {
        const QModelIndex target = model.index(row, F->AccountColumn);
        F->View.selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        F->View.scrollTo(target);
    }
    ReturnToEventLoop();
}

QAbstractItemView *TTickQt::Grid() const
{
    return &F->View;
}
