// The administrator's reply templates: kept in a file beside the settings file, edited on
// "Настройки", inserted at the reply box's caret by a click in the "Шаблоны" menu or with
// Alt+1 … Alt+9; a missing file is an empty list, a damaged one an empty list, a message and a
// file that nothing overwrites until the administrator changes the list.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"

#include "console/ConsoleTexts.h"
#include "console/ReplyTemplatesView.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

class ReplyTemplatesTest : public ConsoleFixture {
protected:
    QString TemplatesFile() const { return HomeFolder() + u"ZeltaroTemplates.txt"_s; }
    QString KeptFile() const { return HomeFolder() + u"ZeltaroTemplates.damaged.txt"_s; }

    TFormMain &StartConsole()
    {
        if (!FSeeded) {
            SeedUsers(Db.Admin(), {{1, u"anna"_s}});
            ConnectTo(Db);
            FSeeded = true;
        }
        TFormMain &form = Start();
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        return form;
    }
    static TReplyTemplatesView &View(TFormMain &form) { return form.ReplyTemplates(); }
    // What the list on "Настройки" shows, row by row.
    static QStringList ListRows(TFormMain &form)
    {
        QStringList rows;
        for (int i = 0; i < View(form).ListTemplates->count(); ++i)
            rows << View(form).ListTemplates->item(i)->text();
        return rows;
    }
    static QStringList MenuTexts(TFormMain &form)
    {
        QStringList texts;
        for (const QAction *action : View(form).PopupTemplates->actions())
            texts << action->text();
        return texts;
    }
    // Types `text` into the editor and presses `button`, as the administrator does.
    static void Edit(TFormMain &form, QPushButton *button, const QString &text)
    {
        View(form).MemoTemplate->setPlainText(text);
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The templates the file on disk gives to a console that reads it afresh.
    QStringList OnDisk() const
    {
        TReplyTemplates fresh;
        fresh.Read(TemplatesFile());
        EXPECT_EQ(fresh.State(), TReplyTemplates::TState::Read) << fresh.Problem().toStdString();
        return fresh.Items();
    }
    QStringList TemplateLogLines() const
    {
        QStringList found;
        for (const QString &line : LogLines())
            if (line.contains(u"шаблон"_s, Qt::CaseInsensitive))
                found << line;
        return found;
    }

    TScratchDatabase Db;
    bool FSeeded = false;
};

// Presses "Шаблоны" and clicks the menu's entry `index` once the menu is open, as the mouse does.
void ClickMenuEntry(TFormMain &form, int index)
{
    QMenu *menu = form.ReplyTemplates().PopupTemplates;
    bool clicked = false;
    QTimer::singleShot(0, menu, [menu, index, &clicked] {
        if (!QTest::qWaitForWindowExposed(menu))
            return;
        QAction *action = menu->actions().value(index);
        if (action == nullptr)
            return;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        clicked = true;
    });
    QTest::mouseClick(form.ReplyTemplates().ButtonTemplates, Qt::LeftButton);
    EXPECT_TRUE(clicked);
    if (menu->isVisible())
        menu->hide();
}

} // namespace

// Made in the editor and read again at the next start: line breaks, Cyrillic, backslashes and
// a typed "\n" come back as they were; the file is the console's own text file.
TEST_F(ReplyTemplatesTest, TemplatesComeBackAfterARestartAsTheyWereWritten)
{
    const QStringList made = {
        u"Здравствуйте!\nЧем могу помочь?"_s,
        u"Путь: C:\\Программы\\new — «\\n» здесь не перевод строки"_s,
        u"\n  Отступ и пустая строка в начале\n\n"_s,
        u"Tab\there & там"_s,
    };
    TFormMain &form = StartConsole();
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
    for (const QString &text : made)
        Edit(form, View(form).ButtonTemplateAdd, text);
    ASSERT_EQ(View(form).Model().Items(), made);

    EXPECT_EQ(FileBytes(TemplatesFile()),
              u"Здравствуйте!\\nЧем могу помочь?\r\n"
              u"Путь: C:\\\\Программы\\\\new — «\\\\n» здесь не перевод строки\r\n"
              u"\\n  Отступ и пустая строка в начале\\n\\n\r\n"
              u"Tab\there & там\r\n"_s.toUtf8());

    StartConsole();
    TFormMain &again = *Window();
    EXPECT_EQ(View(again).Model().Items(), made);
    EXPECT_EQ(ListRows(again), (QStringList{u"Alt+1   Здравствуйте!…"_s,
                                            u"Alt+2   Путь: C:\\Программы\\new — «\\n» здесь не перевод строки"_s,
                                            u"Alt+3   …"_s, u"Alt+4   Tab here & там"_s}));
    EXPECT_EQ(MenuTexts(again), (QStringList{u"&1 Здравствуйте!…\tAlt+1"_s,
                                             u"&2 Путь: C:\\Программы\\new — «\\n» здесь не перевод строки\tAlt+2"_s,
                                             u"&3 …\tAlt+3"_s, u"&4 Tab here && там\tAlt+4"_s}));
    EXPECT_TRUE(View(again).ButtonTemplates->isVisible());
    EXPECT_TRUE(TemplateLogLines().isEmpty()) << TemplateLogLines().join(u'\n').toStdString();
}

// A file written by hand in an editor: LF line ends, a byte-order mark, empty lines between
// templates, no line break after the last one.
TEST_F(ReplyTemplatesTest, AFileWrittenByHandIsReadAsTheConsoleWritesIt)
{
    PlantFile(TemplatesFile(), "\xEF\xBB\xBF" "Добрый день!\\nСлушаю вас.\n\n\nДо свидания\\\\\n\nПоследний");
    TFormMain &form = StartConsole();
    EXPECT_EQ(View(form).Model().State(), TReplyTemplates::TState::Read);
    EXPECT_EQ(View(form).Model().Items(),
              (QStringList{u"Добрый день!\nСлушаю вас."_s, u"До свидания\\"_s, u"Последний"_s}));
    EXPECT_TRUE(View(form).LabelTemplates->text().isEmpty());
}

// Any text over nine templates: the first nine have their keys, the rest are only in the menu
// and the list. Long first lines are cut.
TEST_F(ReplyTemplatesTest, OnlyTheFirstNineHaveKeys)
{
    QByteArray file;
    for (int i = 1; i <= 11; ++i)
        file += u"Шаблон %1\r\n"_s.arg(i).toUtf8();
    file += QString(70, u'ж').toUtf8() + "\r\n";
    PlantFile(TemplatesFile(), file);
    TFormMain &form = StartConsole();
    const QStringList rows = ListRows(form);
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows[8], u"Alt+9   Шаблон 9"_s);
    EXPECT_EQ(rows[9], u"Шаблон 10"_s);
    EXPECT_EQ(rows[11], QString(60, u'ж') + u"…"_s);
    EXPECT_EQ(MenuTexts(form)[9], u"Шаблон 10"_s);
}

// No file: an empty list, the reply bar as it always was, a hint in the editor, nothing in the
// log, no box, and no file made by starting or ending.
TEST_F(ReplyTemplatesTest, AMissingFileIsAnEmptyListAndNothingElse)
{
    TFormMain &form = StartConsole();
    EXPECT_EQ(View(form).Model().State(), TReplyTemplates::TState::Missing);
    EXPECT_TRUE(View(form).Model().Items().isEmpty());
    EXPECT_FALSE(View(form).ButtonTemplates->isVisible());
    EXPECT_EQ(Parts(form).MemoSend->geometry().width(), 536);
    EXPECT_EQ(View(form).LabelTemplates->text(), ConsoleTexts::TemplatesNone);
    EXPECT_TRUE(View(form).GroupTemplates->isEnabled());
    EXPECT_TRUE(TemplateLogLines().isEmpty());

    // Alt+1 with no templates leaves the reply box alone.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Parts(form).MemoSend->setPlainText(u"текст"_s);
    QTest::keyClick(Parts(form).MemoSend, Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"текст"_s);

    Stop();
    EXPECT_FALSE(QFileInfo::exists(TemplatesFile()));
    EXPECT_TRUE(Boxes.empty());
}

// Damaged files of each kind: an empty list, the reason in red on "Настройки" and in the log,
// the menu saying where to look, no box; the file is untouched by starting and ending, and when
// the administrator makes a new list it is kept under a name of its own first.
TEST_F(ReplyTemplatesTest, ADamagedFileIsKeptUntilTheAdministratorMakesANewList)
{
    const struct {
        const char *Name;
        QByteArray Bytes;
        QString Reason;
    } cases[] = {
        {"bytes of another encoding", QByteArray("Привет\r\n") + QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\n"),
         u"в нём есть байты не в кодировке UTF-8"_s},
        {"a character cut off at the end", QByteArray("Привет\r\n\xd0"), u"в нём есть байты не в кодировке UTF-8"_s},
        {"an unknown escape", QByteArray("Привет\r\nСмотрите \\x\r\n"),
         u"строка 2: после «\\» может стоять только «n» или «\\»"_s},
        {"a backslash at the end of a line", QByteArray("Привет\r\n\r\nКонец\\\r\n"),
         u"строка 3: после «\\» может стоять только «n» или «\\»"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Stop();
        QDir(HomeFolder()).removeRecursively();
        PlantFile(TemplatesFile(), c.Bytes);
        const QString message = ConsoleTexts::TemplatesDamaged.arg(TemplatesFile(), c.Reason);

        TFormMain &form = StartConsole();
        EXPECT_EQ(View(form).Model().State(), TReplyTemplates::TState::Damaged);
        EXPECT_TRUE(View(form).Model().Items().isEmpty());
        EXPECT_EQ(ListRows(form), QStringList());
        EXPECT_EQ(View(form).LabelTemplates->text(), message);
        EXPECT_EQ(View(form).LabelTemplates->palette().color(QPalette::WindowText), QColor(160, 0, 0));
        ASSERT_EQ(TemplateLogLines().size(), 1);
        EXPECT_TRUE(TemplateLogLines()[0].endsWith(u' ' + message));
        EXPECT_TRUE(View(form).ButtonTemplates->isVisible());
        ASSERT_EQ(View(form).PopupTemplates->actions().size(), 1);
        EXPECT_EQ(View(form).PopupTemplates->actions()[0]->text(), ConsoleTexts::TemplatesDamagedMenu);
        EXPECT_FALSE(View(form).PopupTemplates->actions()[0]->isEnabled());

        // Ending, starting again, and saving the settings leave it as it was.
        QTest::mouseClick(Parts(form).ButtonSave, Qt::LeftButton);
        Stop();
        EXPECT_EQ(FileBytes(TemplatesFile()), c.Bytes);
        TFormMain &again = StartConsole();
        EXPECT_EQ(View(again).Model().State(), TReplyTemplates::TState::Damaged);
        EXPECT_EQ(FileBytes(TemplatesFile()), c.Bytes);
        EXPECT_FALSE(QFileInfo::exists(KeptFile()));

        // The administrator makes a new list: the damaged file is kept first.
        Parts(again).PageControl->setCurrentWidget(Parts(again).TabSheet3);
        Edit(again, View(again).ButtonTemplateAdd, u"Новый шаблон"_s);
        EXPECT_EQ(FileBytes(KeptFile()), c.Bytes);
        EXPECT_EQ(FileBytes(TemplatesFile()), "Новый шаблон\r\n"_ba);
        EXPECT_EQ(View(again).Model().State(), TReplyTemplates::TState::Read);
        const QString kept = ConsoleTexts::TemplatesDamagedKept.arg(KeptFile());
        EXPECT_EQ(View(again).LabelTemplates->text(), kept);
        EXPECT_TRUE(LogLines().constLast().endsWith(u' ' + kept));
        EXPECT_EQ(MenuTexts(again), QStringList{u"&1 Новый шаблон\tAlt+1"_s});
        EXPECT_TRUE(Boxes.empty());
    }

    // Damaged again later: the first kept file stays, the second gets a name of its own.
    Stop();
    PlantFile(TemplatesFile(), "снова \\q\r\n");
    TFormMain &form = StartConsole();
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
    Edit(form, View(form).ButtonTemplateAdd, u"Ещё один"_s);
    EXPECT_EQ(FileBytes(KeptFile()), "Привет\r\n\r\nКонец\\\r\n"_ba);
    EXPECT_EQ(FileBytes(HomeFolder() + u"ZeltaroTemplates.damaged-2.txt"_s), "снова \\q\r\n"_ba);
}

// A templates file that is no list anyone picks from: a FIFO (start-up waited on it for good),
// a link to a device without end (it grew the program to gigabytes), a folder, more than a
// mebibyte, more than a thousand templates (200 000 froze start-up for 85 s). Each is damage,
// shown as damage is, and never waited on. A new list keeps what can be kept aside (a plain
// file) and is refused, with the file left as it is, where nothing can.
TEST_F(ReplyTemplatesTest, AFileThatIsNoListOfTemplatesIsDamageAndIsNeverWaitedOn)
{
    const QString tooLarge = u"File too large: more than 1048576 bytes"_s;
    const struct {
        const char *Name;
        std::function<std::unique_ptr<TFifo>()> Make;
        QString Reason;
        bool KeptAside;
    } cases[] = {
        {"fifo", [&] { return std::make_unique<TFifo>(TemplatesFile()); }, u"Not a plain file"_s, false},
        {"link to /dev/zero", [&] { EXPECT_TRUE(QFile::link(u"/dev/zero"_s, TemplatesFile())); return nullptr; },
         u"Not a plain file"_s, false},
        {"folder", [&] { EXPECT_TRUE(QDir().mkpath(TemplatesFile())); return nullptr; }, u"File access denied"_s, false},
        {"over a mebibyte", [&] { PlantFile(TemplatesFile(), QByteArray(ReplyTemplatesMaxBytes - 2, 'x') + "\r\nx"); return nullptr; },
         tooLarge, true},
        {"a thousand and one", [&] { PlantFile(TemplatesFile(), "Шаблон\r\n"_ba.repeated(1001)); return nullptr; },
         u"в нём больше 1000 шаблонов"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Stop();
        QDir(HomeFolder()).removeRecursively();
        QDir().mkpath(HomeFolder());
        const std::unique_ptr<TFifo> fifo = c.Make();
        const QByteArray before = QFileInfo(TemplatesFile()).isFile() ? FileBytes(TemplatesFile()) : QByteArray();
        const QString message = ConsoleTexts::TemplatesDamaged.arg(TemplatesFile(), c.Reason);

        TFormMain &form = StartConsole();

        EXPECT_EQ(View(form).Model().State(), TReplyTemplates::TState::Damaged);
        EXPECT_TRUE(View(form).Model().Items().isEmpty());
        EXPECT_EQ(View(form).LabelTemplates->text(), message);
        ASSERT_EQ(TemplateLogLines().size(), 1);
        EXPECT_TRUE(TemplateLogLines()[0].endsWith(u' ' + message));

        Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
        Edit(form, View(form).ButtonTemplateAdd, u"Новый шаблон"_s);
        if (c.KeptAside) {
            EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
            EXPECT_EQ(FileBytes(KeptFile()), before);
            EXPECT_EQ(FileBytes(TemplatesFile()), "Новый шаблон\r\n"_ba);
        } else {
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].Text, c.Reason + u'.');
            EXPECT_EQ(View(form).Model().State(), TReplyTemplates::TState::Damaged);
            EXPECT_FALSE(QFileInfo::exists(KeptFile()));
            EXPECT_FALSE(QFileInfo(TemplatesFile()).isFile());
            Boxes.clear();
        }
        Stop();
        if (fifo) {
            EXPECT_FALSE(fifo->Waited()) << "the console waited on the FIFO";
        }
    }
}

// The reply box takes a template where its caret is; a selection gives way to it, as typing and
// pasting do. By a click in the menu and by Alt+N, the focus in the box afterwards.
TEST_F(ReplyTemplatesTest, ATemplateGoesInAtTheCaretByClickAndByAltKey)
{
    PlantFile(TemplatesFile(), "Здравствуйте!\r\nМастер придёт\\nзавтра.\r\n");
    TFormMain &form = StartConsole();
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    enum class TWay { Click, AltKey };
    const struct {
        const char *Name;
        TWay Way;
        int Index;
        QString Before;
        int Caret;
        int SelectionEnd;   // -1: no selection
        QString After;
        int CaretAfter;
    } cases[] = {
        {"click, caret in the middle", TWay::Click, 1, u"Добрый день. Ждите."_s, 13, -1,
         u"Добрый день. Мастер придёт\nзавтра.Ждите."_s, 13 + 21},
        {"Alt+1, caret in the middle", TWay::AltKey, 0, u"Анна, . Ждём"_s, 6, -1, u"Анна, Здравствуйте!. Ждём"_s, 6 + 13},
        {"click, a selection replaced", TWay::Click, 0, u"Привет, Анна"_s, 0, 6, u"Здравствуйте!, Анна"_s, 13},
        {"Alt+2, a selection replaced", TWay::AltKey, 1, u"Мастер — когда?"_s, 7, 15, u"Мастер Мастер придёт\nзавтра."_s, 7 + 21},
        {"Alt+1 into an empty box", TWay::AltKey, 0, QString(), 0, -1, u"Здравствуйте!"_s, 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Parts(form).MemoSend->setPlainText(c.Before);
        QTextCursor cursor = Parts(form).MemoSend->textCursor();
        cursor.setPosition(c.Caret);
        if (c.SelectionEnd >= 0)
            cursor.setPosition(c.SelectionEnd, QTextCursor::KeepAnchor);
        Parts(form).MemoSend->setTextCursor(cursor);
        // The key works from anywhere in the window while the conversation is on view.
        Parts(form).Edit1->setFocus();
        if (c.Way == TWay::Click)
            ClickMenuEntry(form, c.Index);
        else
            QTest::keyClick(Parts(form).Edit1, Qt::Key(Qt::Key_1 + c.Index), Qt::AltModifier);
        EXPECT_EQ(Parts(form).MemoSend->toPlainText(), c.After);
        EXPECT_EQ(Parts(form).MemoSend->textCursor().position(), c.CaretAfter);
        EXPECT_FALSE(Parts(form).MemoSend->textCursor().hasSelection());
        EXPECT_EQ(QApplication::focusWidget(), Parts(form).MemoSend);
    }

    // One undo takes the template out again.
    Parts(form).MemoSend->setPlainText(u"Итак: "_s);
    Parts(form).MemoSend->moveCursor(QTextCursor::End);
    QTest::keyClick(Parts(form).MemoSend, Qt::Key_2, Qt::AltModifier);
    Parts(form).MemoSend->undo();
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"Итак: "_s);

    // No third template: Alt+3 does nothing. On another page the keys leave the reply box alone.
    Parts(form).MemoSend->setPlainText(u"как было"_s);
    QTest::keyClick(Parts(form).MemoSend, Qt::Key_3, Qt::AltModifier);
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
    QTest::keyClick(Parts(form).EditName, Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"как было"_s);
    EXPECT_TRUE(View(form).ButtonTemplates->toolTip().contains(u"Alt+1 … Alt+9"_s));
    EXPECT_TRUE(View(form).ListTemplates->toolTip().contains(u"Alt+1 … Alt+9"_s));

    // By keyboard the button stands between the reply box and the send button.
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    Parts(form).BitBtnSend->setFocus();
    QTest::keyClick(Parts(form).BitBtnSend, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), View(form).ButtonTemplates);
}

// The editor, step by step with its buttons: the list, the menu and the file follow each step,
// and the buttons that cannot act are off.
TEST_F(ReplyTemplatesTest, TheEditorAddsChangesRemovesAndOrders)
{
    TFormMain &form = StartConsole();
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
    TReplyTemplatesView &view = View(form);
    EXPECT_FALSE(view.ButtonTemplateAdd->isEnabled());
    view.MemoTemplate->setPlainText(u"  \n "_s);
    EXPECT_FALSE(view.ButtonTemplateAdd->isEnabled());

    Edit(form, view.ButtonTemplateAdd, u"Первый"_s);
    Edit(form, view.ButtonTemplateAdd, u"Второй\nв две строки"_s);
    Edit(form, view.ButtonTemplateAdd, u"Третий"_s);
    EXPECT_EQ(view.ListTemplates->currentRow(), 2);
    EXPECT_FALSE(view.ButtonTemplateDown->isEnabled());
    EXPECT_TRUE(view.ButtonTemplateUp->isEnabled());
    EXPECT_EQ(OnDisk(), (QStringList{u"Первый"_s, u"Второй\nв две строки"_s, u"Третий"_s}));

    // Choosing a template brings its text into the editor; an unchanged text cannot be "changed".
    view.ListTemplates->setCurrentRow(1);
    EXPECT_EQ(view.MemoTemplate->toPlainText(), u"Второй\nв две строки"_s);
    EXPECT_FALSE(view.ButtonTemplateChange->isEnabled());
    Edit(form, view.ButtonTemplateChange, u"Второй, исправленный"_s);
    EXPECT_EQ(OnDisk(), (QStringList{u"Первый"_s, u"Второй, исправленный"_s, u"Третий"_s}));
    EXPECT_EQ(view.ListTemplates->currentRow(), 1);

    QTest::mouseClick(view.ButtonTemplateUp, Qt::LeftButton);
    EXPECT_EQ(OnDisk(), (QStringList{u"Второй, исправленный"_s, u"Первый"_s, u"Третий"_s}));
    EXPECT_EQ(view.ListTemplates->currentRow(), 0);
    EXPECT_FALSE(view.ButtonTemplateUp->isEnabled());
    QTest::mouseClick(view.ButtonTemplateDown, Qt::LeftButton);
    QTest::mouseClick(view.ButtonTemplateDown, Qt::LeftButton);
    EXPECT_EQ(OnDisk(), (QStringList{u"Первый"_s, u"Третий"_s, u"Второй, исправленный"_s}));
    EXPECT_EQ(view.ListTemplates->currentRow(), 2);
    EXPECT_EQ(MenuTexts(form), (QStringList{u"&1 Первый\tAlt+1"_s, u"&2 Третий\tAlt+2"_s,
                                            u"&3 Второй, исправленный\tAlt+3"_s}));

    QTest::mouseClick(view.ButtonTemplateRemove, Qt::LeftButton);
    EXPECT_EQ(OnDisk(), (QStringList{u"Первый"_s, u"Третий"_s}));
    EXPECT_EQ(view.ListTemplates->currentRow(), 1);
    EXPECT_EQ(view.MemoTemplate->toPlainText(), u"Третий"_s);
    QTest::mouseClick(view.ButtonTemplateRemove, Qt::LeftButton);
    QTest::mouseClick(view.ButtonTemplateRemove, Qt::LeftButton);
    EXPECT_EQ(FileBytes(TemplatesFile()), QByteArray());
    EXPECT_FALSE(view.ButtonTemplateRemove->isEnabled());
    EXPECT_FALSE(view.ButtonTemplates->isVisible());
    EXPECT_EQ(view.LabelTemplates->text(), ConsoleTexts::TemplatesNone);
    EXPECT_TRUE(Boxes.empty());
}

// A change that cannot be written (a read-only home) is refused in a box: the list, the file and
// the text typed in the editor stay as they were.
TEST_F(ReplyTemplatesTest, AChangeThatCannotBeWrittenChangesNothing)
{
    const QByteArray stored = "Первый\r\nВторой\r\n";
    PlantFile(TemplatesFile(), stored);
    TFormMain &form = StartConsole();
    TMountedFolder readOnly(Home.DataHome(), TMountedFolder::TKind::ReadOnly);
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
    TReplyTemplatesView &view = View(form);

    Edit(form, view.ButtonTemplateAdd, u"Третий"_s);
    view.ListTemplates->setCurrentRow(1);
    QTest::mouseClick(view.ButtonTemplateUp, Qt::LeftButton);

    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].Text, u"File access denied."_s);
    EXPECT_EQ(view.Model().Items(), (QStringList{u"Первый"_s, u"Второй"_s}));
    EXPECT_EQ(ListRows(form), (QStringList{u"Alt+1   Первый"_s, u"Alt+2   Второй"_s}));
    EXPECT_EQ(view.ListTemplates->currentRow(), 1);
    EXPECT_EQ(FileBytes(TemplatesFile()), stored);
}

// A start-up that stops before the settings leaves the templates unread: the editor is off and
// a change is refused, so the file is never written over with an empty list.
TEST_F(ReplyTemplatesTest, NothingIsWrittenBeforeTheFileHasBeenRead)
{
    const QByteArray stored = "Первый\r\n";
    PlantFile(TemplatesFile(), stored);
    TMountedFolder config(Home.ConfigHome(), TMountedFolder::TKind::Tiny);
    QDir().mkpath(Home.ConfigHome() + u"/autostart"_s);
    config.Fill();
    ConnectTo(Db);

    TFormMain &form = Start();
    ASSERT_FALSE(Boxes.empty());
    TReplyTemplatesView &view = View(form);
    EXPECT_EQ(view.Model().State(), TReplyTemplates::TState::NotRead);
    EXPECT_FALSE(view.GroupTemplates->isEnabled());
    view.MemoTemplate->setPlainText(u"Новый"_s);
    EXPECT_FALSE(view.ButtonTemplateAdd->isEnabled());
    try {
        view.ButtonTemplateAddClick();
        ADD_FAILURE() << "a change before the file was read went through";
    } catch (const Exception &error) {
        EXPECT_EQ(error.Message(), ConsoleTexts::TemplatesNotRead);
    }
    EXPECT_EQ(FileBytes(TemplatesFile()), stored);
}
