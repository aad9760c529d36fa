/*
 * Switches a proxy between sorting on a timer and sorting by itself. The timer's running state is
 * the only record of the mode, so end without a begin does nothing.
 */
#include "window/SortInTurns.h"

#include <QSortFilterProxyModel>
#include <QTimer>

namespace window {

SortInTurns::SortInTurns(QSortFilterProxyModel* proxy, int intervalMs, QObject* parent)
    : QObject(parent), proxy_(proxy), timer_(new QTimer(this)) {
    timer_->setInterval(intervalMs);
    // Column and order are read afresh at each turn, so a change of sort in between holds.
    connect(timer_, &QTimer::timeout, this,
            [this] { proxy_->sort(proxy_->sortColumn(), proxy_->sortOrder()); });
}

void SortInTurns::begin() {
    proxy_->setDynamicSortFilter(false);
    timer_->start();
}

void SortInTurns::end() {
    if (timer_->isActive()) {
        timer_->stop();
        proxy_->setDynamicSortFilter(true); // sorts what came since the last turn
    }
}

bool SortInTurns::active() const {
    return timer_->isActive();
}

} // namespace window
