// The bare spin arrows on their own.
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ui/UpDown.h"

namespace vantreo {
namespace {

// The table walks the position from 0 up against 2 and down against -2, one click per row. The
// reports column is a running total: the third up click leaves the position at 2 and the count at
// 2, so nine clicks give seven reports.
TEST(UpDown, ArrowsStepWithinTheRangeAndReportOnlyMoves) {
    UpDown arrows;
    arrows.setRange(-2, 2);
    arrows.resize(16, 17);
    arrows.show();
    QSignalSpy clicks(&arrows, &UpDown::clicked);
    struct Step {
        bool up;
        int position;
        int reports;
    };
    const Step steps[] = {
        {true, 1, 1}, {true, 2, 2}, {true, 2, 2}, {false, 1, 3},
        {false, 0, 4}, {false, -1, 5}, {false, -2, 6}, {false, -2, 6}, {true, -1, 7},
    };
    for (const Step& s : steps) {
        QTest::mouseClick(s.up ? arrows.upArrow() : arrows.downArrow(), Qt::LeftButton);
        EXPECT_EQ(arrows.position(), s.position);
        EXPECT_EQ(clicks.count(), s.reports);
    }
}

// Values outside the range go to the nearer end: 9 becomes 6 and -1 becomes 0. The spy is attached
// before the first call, so a report from any of the three would be counted.
TEST(UpDown, SettingThePositionClampsAndReportsNothing) {
    UpDown arrows;
    arrows.setRange(0, 6);
    QSignalSpy clicks(&arrows, &UpDown::clicked);
    arrows.setPosition(4);
    EXPECT_EQ(arrows.position(), 4);
    arrows.setPosition(9);
    EXPECT_EQ(arrows.position(), 6);
    arrows.setPosition(-1);
    EXPECT_EQ(arrows.position(), 0);
    EXPECT_EQ(clicks.count(), 0);
}

TEST(UpDown, ArrowsSplitTheHeightUpAboveDown) {
    // Inside a window, as in the editor (a window of its own would get the
    // system's smallest window width on Windows).
    QWidget window;
    UpDown arrows(&window);
    arrows.setGeometry(0, 0, 16, 17);
    window.show();
    // 17 is odd: the up arrow takes 8 rows and the down arrow the other 9, with no gap between.
    EXPECT_EQ(arrows.upArrow()->geometry(), QRect(0, 0, 16, 8));
    EXPECT_EQ(arrows.downArrow()->geometry(), QRect(0, 8, 16, 9));
    EXPECT_EQ(arrows.upArrow()->arrowType(), Qt::UpArrow);
    EXPECT_EQ(arrows.downArrow()->arrowType(), Qt::DownArrow);
}

}  // namespace
}  // namespace vantreo
