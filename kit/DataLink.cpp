/*
 * Keeps two sets of connections: those to the data source, replaced by SetDataSource, and those to
 * the named query, replaced on each Rebind. Each rebind drops the old query's connections before
 * the control's bind function runs, so a control follows one query at a time.
 */
#include "kit/DataLink.h"

#include "data/sql/SqlQuery.h"

TDataLink::TDataLink(QObject *context, std::function<void(TSqlQuery *)> bind)
    : FContext(context), FBind(std::move(bind))
{
}

TDataLink::~TDataLink()
{
    // Disconnects both sets, so none of the lambdas that capture this link can run after it is
    // gone.
    Drop(FQueryLinks);
    Drop(FSourceLinks);
}

void TDataLink::Drop(QList<QMetaObject::Connection> &links)
{
    for (const QMetaObject::Connection &link : std::as_const(links))
        QObject::disconnect(link);
    links.clear();
}

void TDataLink::SetDataSource(TDataSource *source)
{
    Drop(FSourceLinks);
    FSource = source;
    if (source != nullptr) {
        FSourceLinks.append(QObject::connect(source, &TDataSource::DataSetChanged, FContext, [this] { Rebind(); }));
        // A destroyed source unbinds the link, which rebinds with null.
        FSourceLinks.append(QObject::connect(source, &QObject::destroyed, FContext, [this] { SetDataSource(nullptr); }));
    }
    Rebind();
}

void TDataLink::Rebind()
{
    Drop(FQueryLinks);
    FQuery = FSource != nullptr ? FSource->DataSet() : nullptr;
    if (FQuery != nullptr) {
        // A query that goes while the source still names it leaves the control with nothing.
        FQueryLinks.append(QObject::connect(FQuery, &QObject::destroyed, FContext, [this] {
            // The connections Watch kept for the vanished query are dropped before the control
            // hears null.
            Drop(FQueryLinks);
            FBind(nullptr);
        }));
    }
    FBind(FQuery);
}
