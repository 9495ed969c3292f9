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
        // Modal to its window only, never to the whole program: the tray icon, its menu and
        // "Выход" stay usable while the box waits, and the timers go on in its loop.
        box.setWindowModality(Qt::WindowModal);
        box.exec();
    });
}
