// The window as built from its description: texts, stored page, non-visual parts, resizing,
// and Enter acting as the conversation page's default button.
#include "tests/console/ConsoleFixture.h"

#include "kit/DesktopIntegration.h"
#include "kit/TrayImages.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTest>
#include <QTimer>

using WindowTest = ConsoleFixture;

TEST_F(WindowTest, DescriptionGivesCaptionPagesAndStoredValues)
{
    TFormMain &form = Build();

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Техподдержка"));
    // The window shows the program's icon, the tray's first frame.
    EXPECT_EQ(form.windowIcon().pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32),
              TrayImagePixmaps().at(0).toImage().convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(form.size(), QSize(862, 612));
    EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TabSheet3);
    // The three pages first, then the search in the messages and the team's figures.
    ASSERT_EQ(Parts(form).PageControl->count(), 5);
    EXPECT_EQ(Parts(form).PageControl->tabText(0), QStringLiteral("Основное"));
    EXPECT_EQ(Parts(form).PageControl->tabText(1), QStringLiteral("Массовая рассылка"));
    EXPECT_EQ(Parts(form).PageControl->tabText(2), QStringLiteral("Настройки"));
    EXPECT_EQ(Parts(form).PageControl->tabText(3), QStringLiteral("Поиск по сообщениям"));
    EXPECT_EQ(Parts(form).PageControl->tabText(4), QStringLiteral("Статистика"));
    EXPECT_EQ(Parts(form).EditNumber->text(), QStringLiteral("01"));
    EXPECT_TRUE(Parts(form).MemoMessage->isReadOnly());
    EXPECT_FALSE(Parts(form).MemoSend->isReadOnly());
    EXPECT_EQ(Parts(form).RGNotifyPost->title(), QStringLiteral("Получатели рассылки"));
    EXPECT_TRUE(Parts(form).RGNotifyPostAll->isChecked());
    EXPECT_EQ(Parts(form).RGNotifyPostItems->checkedId(), 0);
    EXPECT_EQ(Parts(form).RGNotifyPostItems->id(Parts(form).RGNotifyPostAndroid), 1);
    // The wrapped caption is still the caption, broken between its words.
    EXPECT_EQ(Parts(form).ButtonNotify->text().replace(QLatin1Char('\n'), QLatin1Char(' ')),
              QStringLiteral("Отправить сообщение всем пользователям"));
    EXPECT_TRUE(Parts(form).ButtonNotify->text().contains(QLatin1Char('\n')));
    EXPECT_FALSE(Parts(form).BitBtnSend->icon().isNull());
    EXPECT_EQ(Parts(form).BitBtnSend->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(form.font().pointSize(), 8);
    EXPECT_EQ(Parts(form).MemoMessage->font().pointSize(), 10);
    EXPECT_EQ(Parts(form).MemoMessage->font().family(), form.font().family());
}

TEST_F(WindowTest, NonVisualPartsStartOffWithTheirIntervals)
{
    TFormMain &form = Build();

    EXPECT_FALSE(form.UserList().TimerUserList->isActive());
    EXPECT_EQ(form.UserList().TimerUserList->interval(), 1000);
    EXPECT_FALSE(form.ReadMarking().TimerNotify->isActive());
    EXPECT_EQ(form.ReadMarking().TimerNotify->interval(), 60000);
    EXPECT_TRUE(Parts(form).TrayIcon->Visible());
    EXPECT_EQ(Parts(form).TrayIcon->IconIndex(), 0);
    EXPECT_FALSE(Parts(form).TrayIcon->Animated());
    EXPECT_EQ(Parts(form).TrayIcon->Hint(), QStringLiteral("Consoletest"));
    // "Открыть" above "Выход": on a tray whose single click opens the menu it is the way back.
    ASSERT_EQ(Parts(form).PopupMenu1->actions().size(), 2);
    EXPECT_EQ(Parts(form).PopupMenu1->actions().first(), form.Visibility().ActionOpen);
    EXPECT_EQ(form.Visibility().ActionOpen->text(), QStringLiteral("Открыть"));
    EXPECT_EQ(Parts(form).PopupMenu1->actions().last(), Parts(form).D1);
    EXPECT_EQ(Parts(form).D1->text(), QStringLiteral("Выход"));
    // What the tray host shows: the icon itself, with the window's menu for a right click.
    const QSystemTrayIcon *tray = Parts(form).TrayIcon->findChild<QSystemTrayIcon *>();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(tray->contextMenu(), Parts(form).PopupMenu1);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Consoletest"));
}

TEST_F(WindowTest, ResizingGrowsTheConversationAndKeepsTheUserPanelAndSendCorner)
{
    TFormMain &form = Build();
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    QCoreApplication::processEvents();
    EXPECT_EQ(Parts(form).Panel1->width(), 233);
    const QSize memo = Parts(form).MemoMessage->size();
    const QSize reply = Parts(form).MemoSend->size();
    const QRect send = Parts(form).BitBtnSend->geometry();
    const QPoint sendFromCorner(Parts(form).Panel3->width() - send.right(), Parts(form).Panel3->height() - send.bottom());

    form.resize(1200, 800);
    QCoreApplication::processEvents();

    EXPECT_EQ(Parts(form).Panel1->width(), 233);
    EXPECT_EQ(Parts(form).MemoMessage->width(), memo.width() + 338);
    EXPECT_EQ(Parts(form).MemoMessage->height(), memo.height() + 188);
    EXPECT_EQ(Parts(form).MemoSend->width(), reply.width() + 338);
    EXPECT_EQ(Parts(form).MemoSend->height(), reply.height());
    const QRect moved = Parts(form).BitBtnSend->geometry();
    EXPECT_EQ(moved.size(), send.size());
    EXPECT_EQ(QPoint(Parts(form).Panel3->width() - moved.right(), Parts(form).Panel3->height() - moved.bottom()), sendFromCorner);
    EXPECT_EQ(Parts(form).Panel3->height(), 65);
    EXPECT_EQ(Parts(form).Panel4->height(), 33);
}

TEST_F(WindowTest, EnterInSearchBoxUserGridOrTabStripPressesSendOnlyOnTheConversationPage)
{
    TFormMain &form = Build();
    QSignalSpy sends(Parts(form).BitBtnSend, &QAbstractButton::clicked);
    QTabBar *tabStrip = Parts(form).PageControl->tabBar();

    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    QTest::keyClick(Parts(form).Edit1, Qt::Key_Return);
    QTest::keyClick(Parts(form).DBGrid1, Qt::Key_Enter);
    QTest::keyClick(tabStrip, Qt::Key_Return);
    QTest::keyClick(tabStrip, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sends.count(), 4);
    EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TSMain);

    for (QWidget *page : {static_cast<QWidget *>(Parts(form).TabSheet2), static_cast<QWidget *>(Parts(form).TabSheet3)}) {
        Parts(form).PageControl->setCurrentWidget(page);
        QTest::keyClick(Parts(form).Edit1, Qt::Key_Return);
        QTest::keyClick(Parts(form).DBGrid1, Qt::Key_Return);
        QTest::keyClick(tabStrip, Qt::Key_Return);
        EXPECT_EQ(Parts(form).PageControl->currentWidget(), page);
    }
    EXPECT_EQ(sends.count(), 4);

    // The strip's own keys still move between the pages.
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    QTest::keyClick(tabStrip, Qt::Key_Right);
    EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TabSheet2);

    // Enter in the reply box is a new line, not a send.
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    QTest::keyClicks(Parts(form).MemoSend, QStringLiteral("ok"));
    QTest::keyClick(Parts(form).MemoSend, Qt::Key_Return);
    EXPECT_EQ(sends.count(), 4);
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), QStringLiteral("ok\n"));
}

TEST_F(WindowTest, FocusedButtonTakesEnterForItself)
{
    TFormMain &form = Build();
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    QSignalSpy copies(Parts(form).ButtonCopyLogin, &QAbstractButton::clicked);
    QSignalSpy sends(Parts(form).BitBtnSend, &QAbstractButton::clicked);

    QTest::keyClick(Parts(form).ButtonCopyLogin, Qt::Key_Return);

    EXPECT_EQ(copies.count(), 1);
    EXPECT_EQ(sends.count(), 0);
}

// Every button of the window, the picture buttons included, is pressed by Enter or the keypad's
// Enter when it has the focus, and by nothing else but the space bar.
TEST_F(WindowTest, EveryFocusedButtonIsPressedByEnter)
{
    TFormMain &form = Build();
    const QList<std::pair<QWidget *, QAbstractButton *>> buttons = {
        {Parts(form).TSMain, Parts(form).ButtonCopyLogin}, {Parts(form).TSMain, Parts(form).ButtonMarkAsRead},
        {Parts(form).TSMain, Parts(form).ButtonMarkAllAsRead}, {Parts(form).TSMain, Parts(form).BitBtnSend},
        {Parts(form).TabSheet2, Parts(form).ButtonNotify}, {Parts(form).TabSheet3, Parts(form).ButtonPathSound},
        {Parts(form).TabSheet3, Parts(form).ButtonPlay}, {Parts(form).TabSheet3, Parts(form).ButtonSave},
    };
    // Save and the sound dialog would act; they are cut off from their handlers here. Save is
    // off until start-up has read the settings, which this window never ran.
    Parts(form).ButtonSave->disconnect(&form.Settings());
    Parts(form).ButtonSave->setEnabled(true);
    Parts(form).ButtonPathSound->disconnect(&form.Settings());
    for (const auto &[page, button] : buttons) {
        Parts(form).PageControl->setCurrentWidget(page);
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(button, Qt::Key_A);
        EXPECT_EQ(clicks.count(), 2) << button->objectName().toStdString();
    }
}
