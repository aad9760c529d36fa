// Texts as Find compares them: without regard to case or accents, so that
// "muller" finds "Müller" and "thorir" finds "Þórir".
#pragma once

#include <QString>

namespace window {

// `text` in one case with its accents taken off and the letters that have
// no accented base written as their usual Latin spelling (Þ as "th", æ as
// "ae", ß as "ss"). Shares `text` itself when nothing changes.
QString FoldForSearch(const QString& text);

} // namespace window
