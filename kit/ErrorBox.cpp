#include "kit/ErrorBox.h"

#include "platform/Guard.h"

#include <QApplication>
#include <QMessageBox>

void InstallMessageBoxPresenter()
{
    SetErrorPresenter([](const QString &caption, const QString &text) {
        // Parented to the active window so it stays in front of it; with the window hidden in
        // the tray there is none, and the box stands on its own.
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
        // A server message may echo what a user wrote ("<b>", "&lt;"): shown as written, never
        // rendered.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}
