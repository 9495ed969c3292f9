// Pictures of the window on its three pages with the demo data, and enlarged, to look at:
// written to build/pictures, or to the folder ZELTARO_PICTURES_DIR names:
//   ZELTARO_PICTURES_DIR=/tmp/pictures ctest --test-dir build -R PicturesTest
#include "tests/console/ConsoleFixture.h"

#include "console/ReplyTemplatesView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QPixmap>
#include <QTest>

// Adds nothing to ConsoleFixture; the test uses its scratch database, start and picture helpers as
// they are.
class PicturesTest : public ConsoleFixture {};

TEST_F(PicturesTest, WindowOnEachPage)
{
    // An unset variable and an empty one both give an empty string here, so either falls back to
    // the build folder.
    QString folder = qEnvironmentVariable("ZELTARO_PICTURES_DIR");
    if (folder.isEmpty())
        folder = BuildDir() + QStringLiteral("/pictures");
    // mkpath makes any missing parent folders and also succeeds when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(folder));

    TScratchDatabase db;
    QFile demo(QStringLiteral(ZELTARO_DEMO_DATA));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    db.Admin().Exec(QString::fromUtf8(demo.readAll()));
    ConnectTo(db);
    QDir().mkpath(HomeFolder());
    WriteLinesFile(SettingsFile(), {QStringLiteral("Анна Петрова"), QStringLiteral("01"),
                                    QStringLiteral("/usr/share/sounds/zeltaro/notify.wav")});

    const QString gate = QStringLiteral("zeltaro-pictures-") + db.Name();
    // Set before Start() so the hook runs on the data module as it is made; the database name in
    // the lock name keeps tests on other scratch databases from sharing one server lock.
    OnDataModuleCreated = [gate](TDM &dm) { GateTheAnnouncementList(dm, gate); };
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Parts(form).MemoSend->setPlainText(QStringLiteral("Здравствуйте! Мастер будет у вас сегодня до 18:00."));
    Parts(form).MemoNotify->setPlainText(QStringLiteral("Уважаемые абоненты! Офис не работает 8 марта."));

    // The events are run first so pending layout and painting reach the grab; an ASSERT inside
    // this lambda ends only the lambda, not the test, so the size check below is skipped but the
    // test goes on.
    const auto save = [&](const QString &name) {
        QCoreApplication::processEvents();
        const QPixmap picture = form.grab();
        const QString path = folder + QLatin1Char('/') + name;
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        const QImage image(path);
        EXPECT_EQ(image.size(), form.size());
    };

    // Every picture but the enlarged one is taken at this size, which the resize below returns to.
    ASSERT_EQ(form.size(), QSize(862, 612));
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    save(QStringLiteral("main.png"));
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet2);
    save(QStringLiteral("announcements.png"));
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
    save(QStringLiteral("settings.png"));

    // An announcement sent while its list is still being read: the page says so, the box
    // keeps the text until the list shows it.
    TAdminConnection holder(db.Address(), db.Name());
    // "1" means this second connection holds the lock; until it is released, the gated
    // announcement list cannot finish reading.
    ASSERT_EQ(holder.Scalar(QStringLiteral("SELECT GET_LOCK('%1', 5)").arg(gate)), "1");
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet2);
    Parts(form).ButtonNotify->click();
    save(QStringLiteral("announcements-loading.png"));
    holder.Scalar(QStringLiteral("SELECT RELEASE_LOCK('%1')").arg(gate));
    // Once released, the reading completes; only then is the box expected to be empty, its text
    // now shown in the list.
    ASSERT_TRUE(WaitForReadings(*DM));
    EXPECT_TRUE(Parts(form).MemoNotify->toPlainText().isEmpty());
    // Put back so the later pictures show the same draft as the first ones.
    Parts(form).MemoNotify->setPlainText(QStringLiteral("Уважаемые абоненты! Офис не работает 8 марта."));

    form.resize(1200, 800);
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    save(QStringLiteral("main-1200x800.png"));
    form.resize(862, 612);

    // With reply templates, made in their editor: the button beside the reply box, its menu,
    // and the editor.
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
    for (const QString &text : {QStringLiteral("Здравствуйте! Чем могу помочь?"),
                                QStringLiteral("Перезагрузите, пожалуйста, роутер:\nвыключите его на 30 секунд и включите снова."),
                                QStringLiteral("Спасибо за обращение! Хорошего дня.")}) {
        form.ReplyTemplates().MemoTemplate->setPlainText(text);
        // Each click adds the memo's current text as one template, giving the three checked below.
        QTest::mouseClick(form.ReplyTemplates().ButtonTemplateAdd, Qt::LeftButton);
    }
    ASSERT_EQ(form.ReplyTemplates().Model().Items().size(), 3);
    form.ReplyTemplates().ListTemplates->setCurrentRow(1);
    save(QStringLiteral("settings-templates.png"));
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    save(QStringLiteral("main-templates.png"));
    QMenu &menu = *form.ReplyTemplates().PopupTemplates;
    // The menu is its own top-level window, so form.grab() would not hold it; it is grabbed
    // separately and then hidden.
    menu.popup(form.ReplyTemplates().ButtonTemplates->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QString menuPath = folder + QStringLiteral("/templates-menu.png");
    ASSERT_TRUE(menu.grab().save(menuPath)) << menuPath.toStdString();
    menu.hide();
}
