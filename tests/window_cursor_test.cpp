// Cursor recovery: a mouse movement over an operation button turns its SQL-wait cursor back to
// the default one; nothing else changes.
#include "support/WindowFixture.h"
#include "toolkit/Cursors.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

using toolkit::controlCursor;
using toolkit::crDefault;
using toolkit::crSQLWait;
using toolkit::setControlCursor;

class WindowCursor : public WindowFixture {};

struct CursorCase {
    const char* name;
    toolkit::BitBtn* TBackup_Disk::*button;
    int before;
    int after;
};

TEST_F(WindowCursor, MovingOverAnOperationButtonRecoversOnlyItsOwnWaitCursor) {
    const CursorCase cases[] = {
        {"backup button waiting", &TBackup_Disk::BitBtn4, crSQLWait, crDefault},
        {"restore button waiting", &TBackup_Disk::BitBtn2, crSQLWait, crDefault},
        {"backup button at rest", &TBackup_Disk::BitBtn4, crDefault, crDefault},
        {"restore button at rest", &TBackup_Disk::BitBtn2, crDefault, crDefault},
    };
    TBackup_Disk* form = window();
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit::BitBtn* button = form->*c.button;
        // Only one of the two buttons shows at a time; they share a place.
        form->BitBtn4->setVisible(button == form->BitBtn4);
        form->BitBtn2->setVisible(button == form->BitBtn2);
        setControlCursor(button, c.before);
        setControlCursor(form->ListView1, crSQLWait);

        QTest::mouseMove(button, QPoint(5, 5));
        QTest::mouseMove(button, QPoint(20, 12));

        EXPECT_EQ(controlCursor(button), c.after);
        EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
        // The list keeps its wait cursor until an operation succeeds.
        EXPECT_EQ(controlCursor(form->ListView1), crSQLWait);
        EXPECT_EQ(form->ListView1->cursor().shape(), Qt::BusyCursor);
    }
}

TEST_F(WindowCursor, AControlCursorShowsAsTheBusyOrTheArrowCursor) {
    toolkit::BitBtn* button = window()->BitBtn4;
    EXPECT_EQ(controlCursor(button), crDefault);
    setControlCursor(button, crSQLWait);
    EXPECT_EQ(controlCursor(button), crSQLWait);
    EXPECT_EQ(button->cursor().shape(), Qt::BusyCursor);
    setControlCursor(button, crDefault);
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
