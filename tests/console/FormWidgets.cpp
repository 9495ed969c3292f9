/*
 * Resolves the window's controls by object name for the tests, which never reach them through the
 * window's members. The constructor fills each field through Named, which searches the window's
 * descendants and throws std::runtime_error naming the first part it cannot find. A test therefore
 * fails when the parts are built, not later on a null pointer. The tray menu lives outside the
 * window, so it is found among the application's top-level widgets, and its "Выход" action is then
 * looked up inside that menu.
 */
#include "tests/console/FormWidgets.h"

#include <QApplication>
#include <stdexcept>

namespace {

// Finds a descendant of `window` of type T with the given object name. A child with that name but
// another type counts as not found, because findChild matches on both type and name.
template <class T>
T *Named(QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (found == nullptr)
        throw std::runtime_error(std::string("no part of the window is named ") + name);
    return found;
}

} // namespace

// Members are initialised in the order the header declares them, so the first missing name throws
// and the lookups after it never run.
TFormWidgets::TFormWidgets(QWidget &window)
    : ClientArea(Named<QWidget>(window, "ClientArea")),
      Splitter1(Named<QSplitter>(window, "Splitter1")),
      Panel1(Named<QWidget>(window, "Panel1")),
      Panel6(Named<QWidget>(window, "Panel6")),
      Label1(Named<QLabel>(window, "Label1")),
      Edit1(Named<QLineEdit>(window, "Edit1")),
      LabelAdminNumber(Named<QLabel>(window, "LabelAdminNumber")),
      LabelOffline(Named<QLabel>(window, "LabelOffline")),
      LabelWaiting(Named<QLabel>(window, "LabelWaiting")),
      DBGrid1(Named<TDBGrid>(window, "DBGrid1")),
      Panel2(Named<QWidget>(window, "Panel2")),
      PageControl(Named<QTabWidget>(window, "PageControl")),
      TSMain(Named<QWidget>(window, "TSMain")),
      Panel4(Named<QWidget>(window, "Panel4")),
      ButtonCopyLogin(Named<QPushButton>(window, "ButtonCopyLogin")),
      ButtonMarkAsRead(Named<QPushButton>(window, "ButtonMarkAsRead")),
      ButtonMarkAllAsRead(Named<QPushButton>(window, "ButtonMarkAllAsRead")),
      MemoMessage(Named<QPlainTextEdit>(window, "MemoMessage")),
      Panel3(Named<QWidget>(window, "Panel3")),
      MemoSend(Named<QPlainTextEdit>(window, "MemoSend")),
      BitBtnSend(Named<QToolButton>(window, "BitBtnSend")),
      TabSheet2(Named<QWidget>(window, "TabSheet2")),
      LabelNotifyLoading(Named<QLabel>(window, "LabelNotifyLoading")),
      DBGrid2(Named<TDBGrid>(window, "DBGrid2")),
      DBMemo1(Named<TDBMemo>(window, "DBMemo1")),
      Panel5(Named<QWidget>(window, "Panel5")),
      RGNotifyPost(Named<QGroupBox>(window, "RGNotifyPost")),
      RGNotifyPostAll(Named<QRadioButton>(window, "RGNotifyPostAll")),
      RGNotifyPostAndroid(Named<QRadioButton>(window, "RGNotifyPostAndroid")),
      RGNotifyPostItems(Named<QButtonGroup>(window, "RGNotifyPostItems")),
      LabelRecipientCount(Named<QLabel>(window, "LabelRecipientCount")),
      MemoNotify(Named<QPlainTextEdit>(window, "MemoNotify")),
      ButtonNotify(Named<QToolButton>(window, "ButtonNotify")),
      TabSheet3(Named<QWidget>(window, "TabSheet3")),
      EditName(Named<QLineEdit>(window, "EditName")),
      EditNumber(Named<QLineEdit>(window, "EditNumber")),
      LabelAppVersion(Named<QLabel>(window, "LabelAppVersion")),
      Label2(Named<QLabel>(window, "Label2")),
      LabelPathSound(Named<QLabel>(window, "LabelPathSound")),
      ButtonPathSound(Named<QPushButton>(window, "ButtonPathSound")),
      ButtonPlay(Named<QPushButton>(window, "ButtonPlay")),
      ButtonSave(Named<QPushButton>(window, "ButtonSave")),
      Panel3Layout(Named<QBoxLayout>(window, "Panel3Layout")),
      ButtonExit(Named<QPushButton>(window, "ButtonExit")),
      OpenDialog(Named<QFileDialog>(window, "OpenDialog")),
      LabelAlertChain(Named<QLabel>(window, "LabelAlertChain")),
      ButtonCheckAlert(Named<QPushButton>(window, "ButtonCheckAlert")),
      TrayIcon(Named<TDesktopIntegration>(window, "TrayIcon"))
{
    // The menu is no child of the window, so findChild on the window would miss it. The first
    // top-level widget with this name wins, and if it is not a QMenu the cast leaves null and the
    // throw below follows.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("PopupMenu1")) {
            PopupMenu1 = qobject_cast<QMenu *>(top);
            break;
        }
    }
    if (PopupMenu1 == nullptr)
        throw std::runtime_error("no tray menu is named PopupMenu1");
    // Looked up inside the menu itself, so it must come after the search above.
    D1 = Named<QAction>(*PopupMenu1, "D1");
}
