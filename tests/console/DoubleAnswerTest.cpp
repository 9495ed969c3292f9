// No double answers: a reply that another administrator stored after the conversation on view
// is shown in a question before this one goes; "no" stores nothing, keeps the text and shows
// what came, "yes" stores it; with nothing newer no question is put.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"

#include "console/ConsoleTexts.h"
#include "data/UnitDM.h"
#include "kit/QuestionBox.h"
#include "platform/LocaleFormats.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class DoubleAnswerTest : public ConsoleFixture {
protected:
    // Two users; the first (selected at start-up) wrote last at 10:05, after a reply at 10:01.
    TFormMain &StartConsole()
    {
        SeedUsers(Db.Admin(), {{1, u"anna"_s, 0}, {2, u"boris"_s}});
        SeedMessages(Db.Admin(), {
                                     {1, u"2024-06-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"Не работает интернет"_s},
                                     {1, u"2024-06-01 10:01:00"_s, 1, u"Петрова"_s, {}, u"Перезагрузите роутер"_s},
                                     {1, u"2024-06-01 10:05:00"_s, 0, {}, u"Клиент"_s, u"Не помогло"_s},
                                 });
        ConnectTo(Db);
        TFormMain &form = Start();
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        EXPECT_EQ(form.Conversation().ShownAccount(), 1);
        EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"Не помогло"_s));
        return form;
    }
    void Insert(const QString &values)
    {
        Db.Admin().Exec(u"INSERT INTO zeltaro_message (account_id, `date`, direction, author, `text`, masss_message) VALUES "_s
                        + values);
    }
    // The replies this console's administrator stored.
    QByteArray OurReplies()
    {
        return Db.Admin().Scalar(u"SELECT COUNT(*) FROM zeltaro_message WHERE author = 'Администратор'"_s);
    }
    void Send(TFormMain &form, const QString &text)
    {
        Parts(form).MemoSend->setPlainText(text);
        Parts(form).BitBtnSend->click();
    }

    TScratchDatabase Db;
};

} // namespace

TEST_F(DoubleAnswerTest, SecondConsoleAskedNoStoresNothingKeepsTheTextAndShowsTheOtherReply)
{
    TFormMain &form = StartConsole();

    // The other console, on its own connection, answers first, with the statement every
    // console stores its replies with.
    TDM other(ExeFolder(), nullptr);
    other.DataModuleCreate();
    other.FDConnection.Open();
    other.StoreReply(1, u"Сидоров"_s, u"Мастер приедет завтра с 9 до 12"_s);
    const std::vector<TRow> stored = Db.Admin().Rows(u"SELECT `date` FROM zeltaro_message WHERE author = 'Сидоров'"_s);
    ASSERT_EQ(stored.size(), 1u);
    const QDateTime at = QDateTime::fromString(QString::fromUtf8(*stored[0][0]), u"yyyy-MM-dd HH:mm:ss"_s);

    AnswerYes = false;
    Send(form, u"Попробуйте другой кабель"_s);

    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], u"Пока вы писали, пользователю уже ответили: Сидоров, "_s + FormatShortDate(at.date()) + u' '
                                + FormatLongTime(at.time()) + u"\n\nМастер приедет завтра с 9 до 12\n\nОтправить всё равно?"_s);
    EXPECT_EQ(OurReplies(), "0");
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"Попробуйте другой кабель"_s);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"Сидоров: Мастер приедет завтра с 9 до 12"_s));
    EXPECT_TRUE(Boxes.empty());

    // The administrator has seen it now: the next press sends with no question.
    Parts(form).BitBtnSend->click();
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(OurReplies(), "1");
    EXPECT_TRUE(Parts(form).MemoSend->toPlainText().isEmpty());
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"Администратор: Попробуйте другой кабель"_s));
}

TEST_F(DoubleAnswerTest, YesStoresTheReplyAfterTheOtherOne)
{
    TFormMain &form = StartConsole();
    Insert(u"(1, '2024-06-01 10:07:00', 1, 'Сидоров', 'Уже едем', 0)"_s);

    AnswerYes = true;
    Send(form, u"Проверьте кабель"_s);

    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_TRUE(Questions[0].contains(u"Сидоров"_s));
    EXPECT_EQ(OurReplies(), "1");
    EXPECT_TRUE(Parts(form).MemoSend->toPlainText().isEmpty());
    const QStringList lines = Parts(form).MemoMessage->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.at(lines.size() - 2).endsWith(u"Сидоров: Уже едем"_s));
    EXPECT_TRUE(lines.last().endsWith(u"Администратор: Проверьте кабель"_s));
}

// What came after the view, and whether it is a reply the administrator must be asked about.
struct TCameMeanwhile {
    const char *Name;
    const char16_t *Values;
    bool Asked;
};

class DoubleAnswerCases : public DoubleAnswerTest, public ::testing::WithParamInterface<TCameMeanwhile> {};

TEST_P(DoubleAnswerCases, OnlyAReplyToThisUserNotOnViewIsAskedAbout)
{
    TFormMain &form = StartConsole();
    if (*GetParam().Values != u'\0')
        Insert(QString::fromUtf16(GetParam().Values));

    Send(form, u"Ответ"_s);

    EXPECT_EQ(Questions.size(), GetParam().Asked ? 1u : 0u);
    // Asked, the answer is no (the fixture's default): nothing stored, the text stays.
    EXPECT_EQ(OurReplies(), GetParam().Asked ? "0" : "1");
    EXPECT_EQ(Parts(form).MemoSend->toPlainText().isEmpty(), !GetParam().Asked);
    EXPECT_TRUE(Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheView, DoubleAnswerCases,
    ::testing::Values(
        TCameMeanwhile{"Nothing", u"", false},
        TCameMeanwhile{"AReply", u"(1, '2024-06-01 10:06:00', 1, 'Сидоров', 'Едем', 0)", true},
        // of the very second of the last message on view, yet not on view
        TCameMeanwhile{"AReplyOfTheLastSecond", u"(1, '2024-06-01 10:05:00', 1, 'Сидоров', 'Едем', 0)", true},
        TCameMeanwhile{"TheUsersOwnMessage", u"(1, '2024-06-01 10:06:00', 0, NULL, 'Алло?', 0)", false},
        TCameMeanwhile{"AnAnnouncement", u"(1, '2024-06-01 10:06:00', 1, 'Объявление', 'Работы', 1)", false},
        TCameMeanwhile{"AReplyToAnotherUser", u"(2, '2024-06-01 10:06:00', 1, 'Сидоров', 'Едем', 0)", false}),
    [](const ::testing::TestParamInfo<TCameMeanwhile> &info) { return std::string(info.param.Name); });

TEST_F(DoubleAnswerTest, ARepliedSecondOnViewIsNotAskedAboutAgain)
{
    // The view's last second holds a reply already: only a second one of that second is new.
    SeedUsers(Db.Admin(), {{1, u"anna"_s, 0}});
    SeedMessages(Db.Admin(), {{1, u"2024-06-01 10:05:00"_s, 0, {}, u"Клиент"_s, u"Алло"_s},
                              {1, u"2024-06-01 10:05:00"_s, 1, u"Петрова"_s, {}, u"Слушаю"_s}});
    ConnectTo(Db);
    TFormMain &form = Start();
    ASSERT_EQ(form.Conversation().ShownAccount(), 1);

    Send(form, u"Первый"_s);
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(OurReplies(), "1");
}

TEST_F(DoubleAnswerTest, TheQuestionAsTheBoxShowsIt)
{
    TFormMain &form = StartConsole();
    Insert(u"(1, NOW(), 1, 'Сидоров', 'Мастер приедет завтра с 9 до 12.\r\nВозьмите, пожалуйста, договор.', 0)"_s);
    // The program's own box, answered by a click on "No" once it is on screen and pictured.
    InstallQuestionBoxPresenter();
    bool pictured = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box == nullptr || !box->isVisible())
                continue;
            look.stop();
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            pictured = SavePicture(*box, u"double-answer.png"_s);
            box->button(QMessageBox::No)->click();
        }
    });
    look.start(50);

    Send(form, u"Попробуйте другой кабель"_s);

    EXPECT_TRUE(pictured);
    EXPECT_EQ(OurReplies(), "0");
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"Попробуйте другой кабель"_s);
}

// The look-up runs where the reply goes, on the window's link, but leaves a link that the
// server dropped to the reply: the reply finds it lost before sending, logs that one line,
// repairs it and is stored once; nothing of the look-up is logged or asked.
TEST_F(DoubleAnswerTest, ALinkTheServerDroppedIsLeftToTheReplyWhichRepairsItAsBefore)
{
    TFormMain &form = StartConsole();
    const unsigned long session = DM->FDConnection.ServerThreadId();
    ASSERT_NE(session, 0u);
    const qsizetype logged = LogLines().size();
    Db.Admin().Exec(u"KILL CONNECTION %1"_s.arg(session));

    Send(form, u"Ответ после обрыва"_s);

    EXPECT_TRUE(Questions.empty());
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    EXPECT_EQ(OurReplies(), "1");
    EXPECT_TRUE(Parts(form).MemoSend->toPlainText().isEmpty());
    const QStringList lines = LogLines().mid(logged);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(u" FDConnectionError: "_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(u" (the link was found lost before the statement was sent)"_s)) << lines[0].toStdString();
    EXPECT_NE(DM->FDConnection.ServerThreadId(), session);
}
