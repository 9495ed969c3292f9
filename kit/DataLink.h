#pragma once
// A control's link to its data source and, through it, to the query the source names. The
// control says what to do with a query (`bind`); the link calls it again whenever the source
// names another query, and with null when the source or the query goes away, dropping the
// connections the last call made.
#include "data/sql/SqlQuery.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

class TDataLink {
public:
    // `context` is the control: every connection is made in its name.
    TDataLink(QObject *context, std::function<void(TSqlQuery *)> bind);
    ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    void SetDataSource(TDataSource *source);    // nullptr unbinds
    TDataSource *DataSource() const { return FSource; }
    TSqlQuery *Query() const { return FQuery; }
    // Keeps a connection the bind function made to the query, until the next bind.
    void Watch(const QMetaObject::Connection &link) { FQueryLinks.append(link); }

private:
    void Rebind();
    static void Drop(QList<QMetaObject::Connection> &links);

    QObject *FContext;
    std::function<void(TSqlQuery *)> FBind;
    TDataSource *FSource = nullptr;
    QPointer<TSqlQuery> FQuery;
    QList<QMetaObject::Connection> FSourceLinks;
    QList<QMetaObject::Connection> FQueryLinks;
};
