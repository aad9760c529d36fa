// Fair sides: tick tonight's players, get the split into two sides with the
// nearest even chance, and the next best below it; Copy puts it on the
// clipboard as text for the game's chat.
#pragma once

#include "ladder/Ladder.h"

#include <QDialog>
#include <memory>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace window {

class BalanceDialog : public QDialog {
    Q_OBJECT
public:
    // Over the players of `table` (named "BalanceDialog"; not modal).
    explicit BalanceDialog(std::shared_ptr<const ladder::Ladder> table, QWidget* parent = nullptr);

    // Shows the players of `table` instead, keeping the ticks of those in
    // both.
    void setLadder(std::shared_ptr<const ladder::Ladder> table);

    // Ticks exactly these players (UTF-8 names); the result follows.
    void choose(const std::vector<std::string>& names);
    // The result as text: the best split first, then the next best.
    QString resultText() const;
    // Puts resultText() on the clipboard.
    void copy();

    QListWidget* BalancePlayers = nullptr;
    QPlainTextEdit* BalanceResult = nullptr;
    QPushButton* BalanceCopy = nullptr;

private:
    void update();

    std::shared_ptr<const ladder::Ladder> table_;
};

} // namespace window
