// Where every control of the window stands at the stored size, and what the window allows when
// it is made smaller or the splitter is dragged.
#include "tests/console/ConsoleFixture.h"

#include <QSplitter>
#include <QTest>

namespace {

struct TPlace {
    QWidget *Control;
    QRect Expected;       // within `Within`; an empty size means "positioned only" (auto-sized)
};

// Checks every place at once, so a failure names each control that moved.
void ExpectPlaces(QWidget *within, const std::vector<TPlace> &places)
{
    for (const TPlace &place : places) {
        const QRect actual(place.Control->mapTo(within, QPoint()), place.Control->size());
        const QString name = place.Control->objectName();
        if (place.Expected.size().isEmpty())
            EXPECT_EQ(actual.topLeft(), place.Expected.topLeft()) << name.toStdString();
        else
            EXPECT_EQ(actual, place.Expected) << name.toStdString();
    }
}

} // namespace

using GeometryTest = ConsoleFixture;

TEST_F(GeometryTest, EveryControlStandsWhereTheWindowWasLaidOut)
{
    TFormMain &form = Build();
    ASSERT_EQ(form.centralWidget()->size(), QSize(862, 612));

    ExpectPlaces(form.centralWidget(), {
        {Parts(form).Panel1, {0, 0, 233, 612}},
        {Parts(form).Panel6, {0, 0, 233, 33}},
        {Parts(form).Label1, {5, 8, 0, 0}},
        {Parts(form).Edit1, {41, 6, 121, 21}},
        {Parts(form).DBGrid1, {0, 33, 233, 579}},
        {Parts(form).Panel2, {236, 0, 626, 612}},   // past the splitter's 3 pixels
        {Parts(form).PageControl, {236, 0, 626, 612}},
    });

    // Each page, with the controls placed within it; bars that are aligned to the bottom are
    // measured from the page's own height, which the tab strip decides.
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    QCoreApplication::processEvents();
    const int w = Parts(form).TSMain->width();
    const int h = Parts(form).TSMain->height();
    ExpectPlaces(Parts(form).TSMain, {
        {Parts(form).Panel4, {0, 0, w, 33}},
        {Parts(form).ButtonCopyLogin, {1, 1, 159, 31}},
        {Parts(form).ButtonMarkAsRead, {160, 1, 159, 31}},
        {Parts(form).ButtonMarkAllAsRead, {319, 1, 186, 31}},
        {Parts(form).MemoMessage, {0, 33, w, h - 33 - 65}},
        {Parts(form).Panel3, {0, h - 65, w, 65}},
        {Parts(form).MemoSend, {1, h - 65 + 1, 536, 62}},
        {Parts(form).BitBtnSend, {545, h - 65 + 4, 65, 57}},
    });

    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet2);
    QCoreApplication::processEvents();
    ASSERT_EQ(Parts(form).TabSheet2->size(), QSize(w, h));
    const int panel5 = h - 190;
    ExpectPlaces(Parts(form).TabSheet2, {
        {Parts(form).DBGrid2, {0, 0, 153, panel5}},
        {Parts(form).DBMemo1, {153, 0, w - 153, panel5}},
        {Parts(form).Panel5, {0, panel5, w, 190}},
        {Parts(form).RGNotifyPost, {3, panel5 + 3, w - 6, 40}},
        {Parts(form).MemoNotify, {0, panel5 + 46, w - 119, 190 - 46}},
        {Parts(form).ButtonNotify, {w - 119, panel5 + 46, 119, 190 - 46}},
    });
    // The radio group's two items stand side by side in two columns of one width.
    const QRect all = Parts(form).RGNotifyPostAll->geometry();
    const QRect android = Parts(form).RGNotifyPostAndroid->geometry();
    EXPECT_EQ(all.top(), android.top());
    EXPECT_EQ(all.width(), android.width());
    EXPECT_EQ(android.left(), all.right() + 1);
    EXPECT_LT(android.right(), Parts(form).RGNotifyPost->width());

    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
    QCoreApplication::processEvents();
    ExpectPlaces(Parts(form).TabSheet3, {
        {Parts(form).EditName, {5, 11, 164, 21}},
        {Parts(form).EditNumber, {175, 11, 49, 21}},
        {Parts(form).LabelAppVersion, {272, 19, 0, 0}},
        {Parts(form).Label2, {5, 48, 0, 0}},
        {Parts(form).LabelPathSound, {39, 48, 0, 0}},
        {Parts(form).ButtonPathSound, {3, 67, 121, 25}},
        {Parts(form).ButtonPlay, {149, 67, 75, 25}},
        {Parts(form).ButtonSave, {3, 114, 75, 25}},
    });
}

TEST_F(GeometryTest, WindowCanBeMadeNarrowerThanItsControls)
{
    TFormMain &form = Build();
    form.resize(300, 612);
    QCoreApplication::processEvents();

    EXPECT_EQ(form.width(), 300);
    // The user panel keeps its width; the pages give way, down to the splitter's 30 pixels.
    EXPECT_EQ(Parts(form).Panel1->width(), 233);
    EXPECT_EQ(Parts(form).Panel2->width(), 300 - 233 - 3);

    form.resize(100, 612);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.width(), 100);
    EXPECT_EQ(Parts(form).Panel2->width(), 30);
    EXPECT_EQ(Parts(form).Panel1->width(), 100 - 3 - 30);
}

TEST_F(GeometryTest, SplitterWidensTheUserPanelAsFarAsTheWindowAllows)
{
    TFormMain &form = Build();
    QWidget *handle = Parts(form).Splitter1->handle(1);
    const QPoint grip(1, handle->height() / 2);

    // Dragged far past the right edge: the pages keep their 30 pixels, the rest is the list's.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(2000, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(2000, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Parts(form).Panel2->width(), 30);
    EXPECT_EQ(Parts(form).Panel1->width(), 862 - 3 - 30);

    // And back to the left, where the list keeps its 30 pixels.
    const QPoint at(1, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QTest::mouseMove(handle, at - QPoint(2000, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at - QPoint(2000, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Parts(form).Panel1->width(), 30);
}
