/*
 * Lets the user tick players of a ladder and shows the fairest splits into two sides. A tick, a
 * new ladder and choose() all end in update(), which reads the ticks afresh, asks ladder::Balance
 * and fills the result box. The box holds either a result or a hint, and the Copy button's enabled
 * state records which; resultText() and copy() go by it. Code that sets the text must therefore
 * set the button as well.
 */
#include "window/BalanceDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <stdexcept>

namespace window {

namespace {

// How many splits are shown below the best.
constexpr std::size_t kNextBest = 4;

QString SideText(const std::vector<std::string>& side) {
    QStringList names;
    for (const std::string& name : side) {
        names << QString::fromStdString(name);
    }
    return names.join(QStringLiteral(", "));
}

// The chances are fractions of 1, shown as whole percentages: 0.534 becomes "53%".
QString SplitText(const ladder::Split& split) {
    return QObject::tr("%1 (%2%) against %3 (%4%)")
        .arg(SideText(split.sides[0]))
        .arg(split.chance[0] * 100, 0, 'f', 0)
        .arg(SideText(split.sides[1]))
        .arg(split.chance[1] * 100, 0, 'f', 0);
}

} // namespace

BalanceDialog::BalanceDialog(std::shared_ptr<const ladder::Ladder> table, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("BalanceDialog"));
    setWindowTitle(tr("Fair Sides"));
    setModal(false);
    resize(560, 440);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Tick the &players of tonight:"), this);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    layout->addLayout(row, 1);
    BalancePlayers = new QListWidget(this);
    BalancePlayers->setObjectName(QStringLiteral("BalancePlayers"));
    // The "&p" in the label's text makes a shortcut, and the buddy is the widget that gets the
    // focus from it.
    label->setBuddy(BalancePlayers);
    row->addWidget(BalancePlayers, 1);
    BalanceResult = new QPlainTextEdit(this);
    BalanceResult->setObjectName(QStringLiteral("BalanceResult"));
    BalanceResult->setReadOnly(true);
    row->addWidget(BalanceResult, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    BalanceCopy = buttons->addButton(tr("&Copy"), QDialogButtonBox::ActionRole);
    BalanceCopy->setObjectName(QStringLiteral("BalanceCopy"));
    layout->addWidget(buttons);
    // The Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(BalanceCopy, &QPushButton::clicked, this, &BalanceDialog::copy);
    connect(BalancePlayers, &QListWidget::itemChanged, this, &BalanceDialog::update);
    // Must come last: it ends in update(), which uses the list, the result box and the Copy
    // button.
    setLadder(std::move(table));
}

void BalanceDialog::setLadder(std::shared_ptr<const ladder::Ladder> table) {
    // The items are about to be deleted, so the ticks are carried over by name. A player missing
    // from the new table loses the tick.
    QSet<QString> ticked;
    for (int i = 0; i < BalancePlayers->count(); ++i) {
        if (BalancePlayers->item(i)->checkState() == Qt::Checked) {
            ticked << BalancePlayers->item(i)->text();
        }
    }
    table_ = std::move(table);
    // Filling the list would emit itemChanged and run update() on a half-built list. The signals
    // stay blocked to the end of this function, where update() is called once by hand.
    const QSignalBlocker quiet(BalancePlayers);
    BalancePlayers->clear();
    // Without a table the list stays empty, and update() shows the hint to tick players.
    if (table_ != nullptr) {
        for (const ladder::PlayerRecord& p : table_->players) {
            auto* item = new QListWidgetItem(QString::fromStdString(p.name), BalancePlayers);
            // Not editable, since update() passes the item's text to ladder::Balance as the
            // player's name.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(ticked.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
        }
    }
    update();
}

void BalanceDialog::choose(const std::vector<std::string>& names) {
    {
        // Keeps update() from running for each tick that changes; the one call after the block
        // covers them all.
        const QSignalBlocker quiet(BalancePlayers);
        for (int i = 0; i < BalancePlayers->count(); ++i) {
            QListWidgetItem* item = BalancePlayers->item(i);
            // Names that are not in the list are passed over silently, and players not named lose
            // their tick.
            const bool chosen =
                std::find(names.begin(), names.end(), item->text().toStdString()) != names.end();
            item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        }
    }
    update();
}

// Hides QWidget::update, so a plain update() in this class recomputes the result and does not ask
// for a repaint.
void BalanceDialog::update() {
    std::vector<std::string> names;
    for (int i = 0; i < BalancePlayers->count(); ++i) {
        if (BalancePlayers->item(i)->checkState() == Qt::Checked) {
            names.push_back(BalancePlayers->item(i)->text().toStdString());
        }
    }
    if (table_ == nullptr || names.size() < 2) {
        BalanceResult->setPlainText(tr("Tick two players or more."));
        BalanceCopy->setEnabled(false);
        return;
    }
    if (names.size() > ladder::kMostBalanceNames) {
        BalanceResult->setPlainText(
            tr("At most %1 players can be shared out.").arg(ladder::kMostBalanceNames));
        BalanceCopy->setEnabled(false);
        return;
    }
    std::vector<ladder::Split> splits;
    try {
        splits = ladder::Balance(*table_, names);
    } catch (const std::invalid_argument& e) {
        BalanceResult->setPlainText(QString::fromStdString(e.what()));
        BalanceCopy->setEnabled(false);
        return;
    }
    QStringList lines;
    // Index 0 is the best split, so "<=" allows it and kNextBest more: five lines of splits at
    // most.
    for (std::size_t i = 0; i < splits.size() && i <= kNextBest; ++i) {
        if (i == 1) {
            // Added only when a second split exists. The empty string makes a blank line above the
            // heading.
            lines << QString() << tr("Next best:");
        }
        lines << SplitText(splits[i]);
    }
    BalanceResult->setPlainText(lines.join(u'\n'));
    BalanceCopy->setEnabled(!splits.empty());
}

QString BalanceDialog::resultText() const {
    return BalanceCopy->isEnabled() ? BalanceResult->toPlainText() : QString();
}

void BalanceDialog::copy() {
    // Empty while a hint is shown, so copy() then leaves the clipboard as it was.
    if (const QString text = resultText(); !text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

} // namespace window
