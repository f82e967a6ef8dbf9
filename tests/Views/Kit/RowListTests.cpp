/*
 * Checks that a RowList reports only the click whose press began it. Each case scripts presses,
 * releases and context-menu events over three rows. It replays them on the viewport and compares
 * what Rows recorded with the expected list.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QTest>

#include <sstream>

#include "Views/Kit/RowList.h"

namespace {
// Rows a, b, c, each with two controls side by side, telling what they were asked to do.
struct Rows : RowList {
    // Each report is the row key plus what happened, in arrival order.
    std::vector<std::string> acted;
    Rows() : RowList({20, 0, 0}) {
        setCount(3);
        resize(200, 100);
        show();
    }
    void paintRow(QPainter&, int, const QRect&) override {}
    std::string rowKey(int row) const override { return std::string(1, char('a' + row)); }
    // Points left of x 100 are control 1; the rest are control 2.
    int controlAt(int, QPoint inRow) const override { return inRow.x() < 100 ? 1 : 2; }
    void rowClicked(int row, QPoint, Qt::MouseButton button) override {
        acted.push_back(rowKey(row) + (button == Qt::LeftButton ? " click" : " other click"));
    }
    void rowMenuRequested(int row, QPoint, QPoint) override { acted.push_back(rowKey(row) + " menu"); }
};

struct SecondButton {
    const char* name;
    const char* steps;  // button (L, M, R), + press / - release / * menu, row
    std::vector<std::string> acted;
};
}  // namespace

class RowListSecondButton : public ::testing::TestWithParam<SecondButton> {};

TEST_P(RowListSecondButton, OnlyThePressThatBeganTheClickCounts) {
    Rows rows;
    const std::map<char, Qt::MouseButton> buttons{{'L', Qt::LeftButton}, {'M', Qt::MiddleButton}, {'R', Qt::RightButton}};
    std::istringstream steps(GetParam().steps);
    for (std::string s; steps >> s;) {
        // A token such as "M+c" means middle button, press, on row 'c' - 'a' = 2. The point is 50
        // pixels left of that row's centre.
        const QPoint at = rows.rowRect(s[2] - 'a').center() - QPoint(50, 0);
        if (s[1] == '+') QTest::mousePress(rows.viewport(), buttons.at(s[0]), {}, at);
        else if (s[1] == '-') QTest::mouseRelease(rows.viewport(), buttons.at(s[0]), {}, at);
        else {
            // The menu event is sent directly, so a menu request can arrive in the middle of a
            // gesture.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, rows.viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(rows.viewport(), &menu);
        }
    }
    EXPECT_EQ(rows.acted, GetParam().acted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowListSecondButton,
    ::testing::Values(SecondButton{"MiddlePressOnAnotherRow", "L+a M+c L-c M-c", {}},
                      SecondButton{"MiddleClickMeanwhile", "L+a M+c M-c L-a", {"a click"}},
                      SecondButton{"RightPressOpensNoMenu", "L+a R+b R*b R-b L-a", {"a click"}}),
    [](const auto& info) { return std::string(info.param.name); });
