/*
 * Plants users and messages for the tests as one multi-row INSERT per table, with each empty
 * optional field written as SQL NULL, and grabs widgets as images. SeedUsers clears the users
 * table first, while SeedMessages only adds rows.
 */
#include "tests/console/ConsoleRows.h"
#include "tests/console/FormWidgets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QPixmap>

namespace {

// Text is escaped as UTF-8 by the admin connection and single-quoted, so "anna" becomes 'anna'.
QString Literal(TAdminConnection &admin, const std::optional<QString> &text)
{
    if (!text)
        return QStringLiteral("NULL");
    return QLatin1Char('\'') + QString::fromUtf8(admin.Escape(text->toUtf8())) + QLatin1Char('\'');
}

QString Literal(const std::optional<int> &number)
{
    return number ? QString::number(*number) : QStringLiteral("NULL");
}

} // namespace

void SeedUsers(TAdminConnection &admin, const std::vector<TUserRow> &users)
{
    admin.Exec(QStringLiteral("DELETE FROM zeltaro_users"));
    // Row i is dated i minutes before this moment: rows 0, 1 and 2 get 12:00:00, 11:59:00 and
    // 11:58:00, so later rows are older.
    const QDateTime newest(QDate(2024, 6, 1), QTime(12, 0));
    QStringList values;
    for (std::size_t i = 0; i < users.size(); ++i) {
        const TUserRow &user = users[i];
        const QString written = newest.addSecs(-60 * qint64(i)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        values << QStringLiteral("(%1, %2, '%3', %4)")
                      .arg(user.AccountId)
                      .arg(Literal(admin, user.Login), written, Literal(user.Admin01Read));
    }
    // With no users, the table is still emptied but no INSERT is sent, since an empty VALUES list
    // is not valid SQL.
    if (!values.isEmpty())
        admin.Exec(QStringLiteral("INSERT INTO zeltaro_users (account_id, login, date_last_write, admin01_read) VALUES ")
                   + values.join(QStringLiteral(", ")));
}

void SeedMessages(TAdminConnection &admin, const std::vector<TMessageRow> &messages)
{
    QStringList values;
    for (const TMessageRow &m : messages)
        values << QStringLiteral("(%1, %2, %3, %4, %5, %6, %7)")
                      .arg(m.AccountId)
                      .arg(Literal(admin, m.Date), Literal(m.Direction), Literal(admin, m.Author),
                           Literal(admin, m.ServiceText), Literal(admin, m.Text), Literal(m.MasssMessage));
    if (!values.isEmpty())
        admin.Exec(QStringLiteral("INSERT INTO zeltaro_message (account_id, `date`, direction, author, service_text,"
                                  " `text`, masss_message) VALUES ")
                   + values.join(QStringLiteral(", ")));
}

QImage GridPicture(TFormMain &form)
{
    // The first pane gets 600 pixels and the second gets the rest of the form's width.
    Parts(form).Splitter1->setSizes({600, form.width() - 600});
    // Lets the new splitter sizes be laid out before the viewport is grabbed.
    QCoreApplication::processEvents();
    return Parts(form).DBGrid1->viewport()->grab().toImage();
}

QPoint CellBackground(TFormMain &form, int row, int column)
{
    // Above the text, which in a narrow column runs to the cell's edge.
    const QRect rect = Parts(form).DBGrid1->visualRect(Parts(form).DBGrid1->model()->index(row, column));
    return {rect.center().x(), rect.top() + 1};
}

bool SavePicture(QWidget &widget, const QString &name)
{
    QString folder = qEnvironmentVariable("ZELTARO_PICTURES_DIR");
    if (folder.isEmpty())
        folder = BuildDir() + QStringLiteral("/pictures");
    // Pending events run first, so the grab shows the widget's current state.
    QCoreApplication::processEvents();
    // mkpath creates any missing folders; false when the folder cannot be made or the save fails.
    return QDir().mkpath(folder) && widget.grab().save(folder + QLatin1Char('/') + name);
}
