#include "app/shell/frames/PointSizeComboBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QApplication& TestApp() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_app_shell_gui";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it from the exit handlers would tear
    // down Qt's devices after the platform plugin has gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TEST(PointSizeComboBox, ShowsReadsAndRestoresSizes) {
    TestApp();
    CPointSizeComboBox box;
    EXPECT_EQ(box.m_nMinimum, 1);
    EXPECT_EQ(box.m_nMaximum, 0);
    box.SetRange(20, 640);
    box.SetPointSize(125);
    EXPECT_EQ(box.currentText(), "12.5");
    int size = 0;
    std::string message;
    EXPECT_TRUE(box.GetPointSize(size, message));
    EXPECT_EQ(size, 125);

    box.m_nRestoreSize = 100;
    box.SetPointSize(0);
    EXPECT_EQ(box.currentText(), "10");

    box.setEditText("1.5");
    EXPECT_FALSE(box.GetPointSize(size, message));
    EXPECT_EQ(size, 15);
    EXPECT_EQ(message, "Expecting number between 2.0 and 64.0");

    // Escape shows the restore size again; other keys edit the text.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &escape);
    EXPECT_EQ(box.currentText(), "10");
}

TEST(PointSizeComboBox, SelectsItemsByData) {
    TestApp();
    QComboBox box;
    SelectComboBoxItemByData(&box, 5); // no items: nothing to select
    EXPECT_EQ(box.currentIndex(), -1);
    box.addItem("a", 10);
    box.addItem("b", 20);
    box.addItem("c", 20);
    const struct { int value, index; } cases[] = {{20, 1}, {10, 0}, {99, 0}};
    for (const auto& c : cases) {
        box.setCurrentIndex(2);
        SelectComboBoxItemByData(&box, c.value);
        EXPECT_EQ(box.currentIndex(), c.index) << c.value;
    }
}

} // namespace
