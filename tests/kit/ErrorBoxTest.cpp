#include "kit/ErrorBox.h"

#include "platform/Guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct TSeenBox {
    bool Found = false;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    bool Modal = false;
    Qt::TextFormat Format = Qt::AutoText;
    QString Shown;      // what the box's label holds, as it is drawn
    Qt::TextFormat ShownFormat = Qt::AutoText;
};

// Runs `show` (which opens a box and waits in it), reads the box from inside its own loop, runs
// `whileOpen` there and presses OK, as the user would.
TSeenBox ReadBoxOpenedBy(const std::function<void()> &show, const std::function<void(QMessageBox &)> &whileOpen = {})
{
    TSeenBox seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        poll.stop();
        seen.Found = true;
        seen.Title = box->windowTitle();
        seen.Text = box->text();
        seen.Icon = box->icon();
        seen.Buttons = box->standardButtons();
        seen.Modal = box->isModal();
        seen.Format = box->textFormat();
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            seen.Shown = label->text();
            seen.ShownFormat = label->textFormat();
        }
        if (whileOpen)
            whileOpen(*box);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    show();
    return seen;
}

class ErrorBoxTest : public ::testing::Test {
protected:
    ErrorBoxTest() : FSaved(SetErrorPresenter(nullptr)) { InstallMessageBoxPresenter(); }
    ~ErrorBoxTest() override { SetErrorPresenter(FSaved); }

private:
    TErrorPresenter FSaved;
};

} // namespace

TEST_F(ErrorBoxTest, PresenterShowsAModalCriticalBoxWithItsCaptionAndTextAndOk)
{
    const TErrorPresenter presenter = SetErrorPresenter(nullptr);
    SetErrorPresenter(presenter);
    ASSERT_TRUE(presenter);

    const TSeenBox box = ReadBoxOpenedBy(
        [&] { presenter(QStringLiteral("Zeltaro"), QStringLiteral("Lost connection to server during query")); });
    ASSERT_TRUE(box.Found);
    EXPECT_EQ(box.Title, QStringLiteral("Zeltaro"));
    // The text arrives as the guard made it; the box adds nothing.
    EXPECT_EQ(box.Text, QStringLiteral("Lost connection to server during query"));
    EXPECT_EQ(box.Icon, QMessageBox::Critical);
    EXPECT_EQ(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(box.Modal);
}

TEST_F(ErrorBoxTest, AnErrorShownByTheGuardReachesTheBoxUnderTheApplicationTitle)
{
    const TSeenBox box = ReadBoxOpenedBy([] { ShowError(QStringLiteral("Нет связи с сервером")); });
    ASSERT_TRUE(box.Found);
    EXPECT_EQ(box.Title, ApplicationTitle());
    EXPECT_EQ(box.Text, QStringLiteral("Нет связи с сервером."));
    EXPECT_EQ(box.Icon, QMessageBox::Critical);
}

// A server message may echo a reply: what looks like markup is shown as written.
TEST_F(ErrorBoxTest, TextIsShownAsWrittenNeverRendered)
{
    const QString message = QStringLiteral("Duplicate entry '<b>Привет</b> &lt;3' for key 'PRIMARY'");
    const TSeenBox box = ReadBoxOpenedBy([&] { ShowError(message); });
    ASSERT_TRUE(box.Found);
    EXPECT_EQ(box.Text, message);   // ends with a quote, so no full stop
    EXPECT_EQ(box.Format, Qt::PlainText);
    EXPECT_EQ(box.Shown, message);
    EXPECT_EQ(box.ShownFormat, Qt::PlainText);
}

// The box blocks the window it belongs to and nothing else: the tray icon and its menu live in
// windows of their own, which must still take clicks while the box waits.
TEST_F(ErrorBoxTest, BoxBlocksItsOwnWindowOnlyAndAWindowOfItsOwnStillTakesClicks)
{
    QWidget owner;
    owner.resize(300, 200);
    auto *inOwner = new QPushButton(QStringLiteral("in the window"), &owner);
    inOwner->resize(200, 100);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    QPushButton apart(QStringLiteral("a window of its own"));
    apart.resize(200, 100);
    apart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&apart));
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    int ownerClicks = 0;
    int apartClicks = 0;
    QObject::connect(inOwner, &QPushButton::clicked, [&] { ++ownerClicks; });
    QObject::connect(&apart, &QPushButton::clicked, [&] { ++apartClicks; });

    QWidget *parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    const TSeenBox box = ReadBoxOpenedBy([] { ShowError(QStringLiteral("Нет связи с сервером")); },
                                         [&](QMessageBox &open) {
                                             parent = open.parentWidget();
                                             modality = open.windowModality();
                                             // As the window system delivers a click: to the window.
                                             QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {},
                                                               inOwner->geometry().center());
                                             QTest::mouseClick(apart.windowHandle(), Qt::LeftButton, {},
                                                               apart.rect().center());
                                         });
    ASSERT_TRUE(box.Found);
    EXPECT_TRUE(box.Modal);
    EXPECT_EQ(parent, &owner);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(ownerClicks, 0) << "the box's own window took a click";
    EXPECT_EQ(apartClicks, 1) << "a window of its own was blocked";
}
