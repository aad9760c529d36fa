// The charts of a build without Qt Charts: there are none.
#include "window/BattlesCharts.h"

namespace window {

BattlesCharts* BattlesCharts::Make(QWidget*) {
    return nullptr;
}

BattlesCharts::BattlesCharts(QWidget* parent) : QWidget(parent) {}

void BattlesCharts::show(const battles::Statistics&, const battles::Statistics&) {}

} // namespace window
