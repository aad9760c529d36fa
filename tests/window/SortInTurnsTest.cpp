// Rows that pour into a sorted table are put in order in turns, and at once
// when they stop coming.
#include "window/SortInTurns.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace windowtest {
namespace {

QStringList Shown(const QSortFilterProxyModel& proxy) {
    QStringList texts;
    for (int r = 0; r < proxy.rowCount(); ++r) {
        texts << proxy.index(r, 0).data().toString();
    }
    return texts;
}

TEST(SortInTurnsTest, RowsThatComeAreSortedInTurnsAndAtOnceAtTheEnd) {
    QStandardItemModel rows;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&rows);
    proxy.setDynamicSortFilter(true);
    proxy.sort(0);
    window::SortInTurns turns(&proxy, 50);
    const auto add = [&rows](const char* text) {
        rows.appendRow(new QStandardItem(QString::fromLatin1(text)));
    };

    turns.begin();
    EXPECT_TRUE(turns.active());
    add("c");
    add("a");
    EXPECT_EQ(Shown(proxy), QStringList({"c", "a"})); // not yet
    QTRY_COMPARE(Shown(proxy), QStringList({"a", "c"}));

    add("b");
    turns.end();
    EXPECT_FALSE(turns.active());
    EXPECT_EQ(Shown(proxy), QStringList({"a", "b", "c"}));
    // Later rows take their places as they come.
    add("aa");
    EXPECT_EQ(Shown(proxy), QStringList({"a", "aa", "b", "c"}));
}

} // namespace
} // namespace windowtest
