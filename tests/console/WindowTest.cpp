// The window as built from its description: texts, stored page, non-visual parts, resizing,
// and Enter acting as the conversation page's default button.
#include "tests/console/ConsoleFixture.h"

#include "kit/TrayIcon.h"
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
    EXPECT_EQ(form.PageControl->currentWidget(), form.TabSheet3);
    ASSERT_EQ(form.PageControl->count(), 3);
    EXPECT_EQ(form.PageControl->tabText(0), QStringLiteral("Основное"));
    EXPECT_EQ(form.PageControl->tabText(1), QStringLiteral("Массовая рассылка"));
    EXPECT_EQ(form.PageControl->tabText(2), QStringLiteral("Настройки"));
    EXPECT_EQ(form.EditNumber->text(), QStringLiteral("01"));
    EXPECT_TRUE(form.MemoMessage->isReadOnly());
    EXPECT_FALSE(form.MemoSend->isReadOnly());
    EXPECT_EQ(form.RGNotifyPost->title(), QStringLiteral("Получатели рассылки"));
    EXPECT_TRUE(form.RGNotifyPostAll->isChecked());
    EXPECT_EQ(form.RGNotifyPostItems->checkedId(), 0);
    EXPECT_EQ(form.RGNotifyPostItems->id(form.RGNotifyPostAndroid), 1);
    // The wrapped caption is still the caption, broken between its words.
    EXPECT_EQ(form.ButtonNotify->text().replace(QLatin1Char('\n'), QLatin1Char(' ')),
              QStringLiteral("Отправить сообщение всем пользователям"));
    EXPECT_TRUE(form.ButtonNotify->text().contains(QLatin1Char('\n')));
    EXPECT_FALSE(form.BitBtnSend->icon().isNull());
    EXPECT_EQ(form.BitBtnSend->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(form.font().pointSize(), 8);
    EXPECT_EQ(form.MemoMessage->font().pointSize(), 10);
    EXPECT_EQ(form.MemoMessage->font().family(), form.font().family());
}

TEST_F(WindowTest, NonVisualPartsStartOffWithTheirIntervals)
{
    TFormMain &form = Build();

    EXPECT_FALSE(form.TimerUserList->isActive());
    EXPECT_EQ(form.TimerUserList->interval(), 1000);
    EXPECT_FALSE(form.TimerNotify->isActive());
    EXPECT_EQ(form.TimerNotify->interval(), 60000);
    EXPECT_TRUE(form.TrayIcon->Visible());
    EXPECT_EQ(form.TrayIcon->IconIndex(), 0);
    EXPECT_FALSE(form.TrayIcon->Animated());
    EXPECT_EQ(form.TrayIcon->Hint(), QStringLiteral("Consoletest"));
    ASSERT_EQ(form.PopupMenu1->actions().size(), 1);
    EXPECT_EQ(form.PopupMenu1->actions().first(), form.D1);
    EXPECT_EQ(form.D1->text(), QStringLiteral("Выход"));
    // What the tray host shows: the icon itself, with the window's menu for a right click.
    const QSystemTrayIcon *tray = form.TrayIcon->findChild<QSystemTrayIcon *>();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(tray->contextMenu(), form.PopupMenu1);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Consoletest"));
}

TEST_F(WindowTest, ResizingGrowsTheConversationAndKeepsTheUserPanelAndSendCorner)
{
    TFormMain &form = Build();
    form.PageControl->setCurrentWidget(form.TSMain);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Panel1->width(), 233);
    const QSize memo = form.MemoMessage->size();
    const QSize reply = form.MemoSend->size();
    const QRect send = form.BitBtnSend->geometry();
    const QPoint sendFromCorner(form.Panel3->width() - send.right(), form.Panel3->height() - send.bottom());

    form.resize(1200, 800);
    QCoreApplication::processEvents();

    EXPECT_EQ(form.Panel1->width(), 233);
    EXPECT_EQ(form.MemoMessage->width(), memo.width() + 338);
    EXPECT_EQ(form.MemoMessage->height(), memo.height() + 188);
    EXPECT_EQ(form.MemoSend->width(), reply.width() + 338);
    EXPECT_EQ(form.MemoSend->height(), reply.height());
    const QRect moved = form.BitBtnSend->geometry();
    EXPECT_EQ(moved.size(), send.size());
    EXPECT_EQ(QPoint(form.Panel3->width() - moved.right(), form.Panel3->height() - moved.bottom()), sendFromCorner);
    EXPECT_EQ(form.Panel3->height(), 65);
    EXPECT_EQ(form.Panel4->height(), 33);
}

TEST_F(WindowTest, EnterInSearchBoxUserGridOrTabStripPressesSendOnlyOnTheConversationPage)
{
    TFormMain &form = Build();
    QSignalSpy sends(form.BitBtnSend, &QAbstractButton::clicked);
    QTabBar *tabStrip = form.PageControl->tabBar();

    form.PageControl->setCurrentWidget(form.TSMain);
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    QTest::keyClick(form.DBGrid1, Qt::Key_Enter);
    QTest::keyClick(tabStrip, Qt::Key_Return);
    QTest::keyClick(tabStrip, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sends.count(), 4);
    EXPECT_EQ(form.PageControl->currentWidget(), form.TSMain);

    for (QWidget *page : {static_cast<QWidget *>(form.TabSheet2), static_cast<QWidget *>(form.TabSheet3)}) {
        form.PageControl->setCurrentWidget(page);
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        QTest::keyClick(form.DBGrid1, Qt::Key_Return);
        QTest::keyClick(tabStrip, Qt::Key_Return);
        EXPECT_EQ(form.PageControl->currentWidget(), page);
    }
    EXPECT_EQ(sends.count(), 4);

    // The strip's own keys still move between the pages.
    form.PageControl->setCurrentWidget(form.TSMain);
    QTest::keyClick(tabStrip, Qt::Key_Right);
    EXPECT_EQ(form.PageControl->currentWidget(), form.TabSheet2);

    // Enter in the reply box is a new line, not a send.
    form.PageControl->setCurrentWidget(form.TSMain);
    QTest::keyClicks(form.MemoSend, QStringLiteral("ok"));
    QTest::keyClick(form.MemoSend, Qt::Key_Return);
    EXPECT_EQ(sends.count(), 4);
    EXPECT_EQ(form.MemoSend->toPlainText(), QStringLiteral("ok\n"));
}

TEST_F(WindowTest, FocusedButtonTakesEnterForItself)
{
    TFormMain &form = Build();
    form.PageControl->setCurrentWidget(form.TSMain);
    QSignalSpy copies(form.ButtonCopyLogin, &QAbstractButton::clicked);
    QSignalSpy sends(form.BitBtnSend, &QAbstractButton::clicked);

    QTest::keyClick(form.ButtonCopyLogin, Qt::Key_Return);

    EXPECT_EQ(copies.count(), 1);
    EXPECT_EQ(sends.count(), 0);
}

// Every button of the window, the picture buttons included, is pressed by Enter or the keypad's
// Enter when it has the focus, and by nothing else but the space bar.
TEST_F(WindowTest, EveryFocusedButtonIsPressedByEnter)
{
    TFormMain &form = Build();
    const QList<std::pair<QWidget *, QAbstractButton *>> buttons = {
        {form.TSMain, form.ButtonCopyLogin}, {form.TSMain, form.ButtonMarkAsRead},
        {form.TSMain, form.ButtonMarkAllAsRead}, {form.TSMain, form.BitBtnSend},
        {form.TabSheet2, form.ButtonNotify}, {form.TabSheet3, form.ButtonPathSound},
        {form.TabSheet3, form.ButtonPlay}, {form.TabSheet3, form.ButtonSave},
    };
    // Save and the sound dialog would act; they are cut off from their handlers here. Save is
    // off until start-up has read the settings, which this window never ran.
    form.ButtonSave->disconnect(&form);
    form.ButtonSave->setEnabled(true);
    form.ButtonPathSound->disconnect(&form);
    for (const auto &[page, button] : buttons) {
        form.PageControl->setCurrentWidget(page);
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(button, Qt::Key_A);
        EXPECT_EQ(clicks.count(), 2) << button->objectName().toStdString();
    }
}
