// Puts rows that pour into a sorted proxy in order now and then rather than
// as each comes: a proxy that sorts as rows arrive passes over every row for
// each new one.
#pragma once

#include <QObject>

class QSortFilterProxyModel;
class QTimer;

namespace window {

class SortInTurns : public QObject {
    Q_OBJECT
public:
    // Sorts `proxy` every `intervalMs` while on; `proxy` must outlive this.
    SortInTurns(QSortFilterProxyModel* proxy, int intervalMs, QObject* parent = nullptr);

    // Rows are about to pour in: sorted in turns from now.
    void begin();
    // They came: what came since the last turn is sorted now, and later rows
    // as they come.
    void end();
    bool active() const;

private:
    QSortFilterProxyModel* proxy_;
    QTimer* timer_;
};

} // namespace window
