/*
 * Hooks the connection's busy callbacks so that they set and restore the application's override
 * cursor.
 */
#include "console/BusyCursor.h"
#include "data/sql/SqlConnection.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {

bool HasGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void InstallBusyCursor(TSqlConnection &connection)
{
    connection.OnBusyBegin = [] {
        // Checked at each wait, so a run without a GUI application sets no cursor.
        if (HasGuiApplication())
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    };
    connection.OnBusyEnd = [] {
        // Override cursors stack, so each end removes the one its begin set.
        if (HasGuiApplication())
            QGuiApplication::restoreOverrideCursor();
    };
}
