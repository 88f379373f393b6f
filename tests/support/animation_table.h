#pragma once

#include <QString>
#include <QTest>

namespace testsupport {

// The six animated buttons' animations with their frame and step counts.
inline void addAnimationRows(const char* nameColumn) {
    QTest::addColumn<QString>(nameColumn);
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("steps");
    QTest::newRow("eye") << "eye" << 8 << 15;
    QTest::newRow("switch") << "switch" << 13 << 22;
    QTest::newRow("harddisk") << "harddisk" << 10 << 30;
    QTest::newRow("trashcan") << "trashcan" << 15 << 25;
    QTest::newRow("mailbox") << "mailbox" << 15 << 16;
    QTest::newRow("hurricane") << "hurricane" << 19 << 19;
}

} // namespace testsupport
