#pragma once
// The window's controls and parts as the tests reach them: by their object names, as an
// accessibility tool or a test robot finds them, never through members of the window.
#include "kit/DBGrid.h"
#include "kit/DBMemo.h"
#include "kit/DesktopIntegration.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

struct TFormWidgets {
    explicit TFormWidgets(QWidget &window);

    QWidget *ClientArea = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *Panel1 = nullptr;
    QWidget *Panel6 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *LabelAdminNumber = nullptr;
    QLabel *LabelOffline = nullptr;
    QLabel *LabelWaiting = nullptr;
    TDBGrid *DBGrid1 = nullptr;
    QWidget *Panel2 = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *TSMain = nullptr;
    QWidget *Panel4 = nullptr;
    QPushButton *ButtonCopyLogin = nullptr;
    QPushButton *ButtonMarkAsRead = nullptr;
    QPushButton *ButtonMarkAllAsRead = nullptr;
    QPlainTextEdit *MemoMessage = nullptr;
    QWidget *Panel3 = nullptr;
    QPlainTextEdit *MemoSend = nullptr;
    QToolButton *BitBtnSend = nullptr;
    QWidget *TabSheet2 = nullptr;
    QLabel *LabelNotifyLoading = nullptr;
    TDBGrid *DBGrid2 = nullptr;
    TDBMemo *DBMemo1 = nullptr;
    QWidget *Panel5 = nullptr;
    QGroupBox *RGNotifyPost = nullptr;
    QRadioButton *RGNotifyPostAll = nullptr;
    QRadioButton *RGNotifyPostAndroid = nullptr;
    QButtonGroup *RGNotifyPostItems = nullptr;
    QLabel *LabelRecipientCount = nullptr;
    QPlainTextEdit *MemoNotify = nullptr;
    QToolButton *ButtonNotify = nullptr;
    QWidget *TabSheet3 = nullptr;
    QLineEdit *EditName = nullptr;
    QLineEdit *EditNumber = nullptr;
    QLabel *LabelAppVersion = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *LabelPathSound = nullptr;
    QPushButton *ButtonPathSound = nullptr;
    QPushButton *ButtonPlay = nullptr;
    QPushButton *ButtonSave = nullptr;
    QBoxLayout *Panel3Layout = nullptr;
    QPushButton *ButtonExit = nullptr;
    QFileDialog *OpenDialog = nullptr;
    QLabel *LabelAlertChain = nullptr;
    QPushButton *ButtonCheckAlert = nullptr;
    TDesktopIntegration *TrayIcon = nullptr;
    // The tray's menu has no parent (it must stay usable while the window is blocked): found
    // among the top-level widgets, "Выход" in it.
    QMenu *PopupMenu1 = nullptr;
    QAction *D1 = nullptr;
};

// The window's parts, found afresh (a test may end one program life and start another).
inline TFormWidgets Parts(QWidget &window)
{
    return TFormWidgets(window);
}
