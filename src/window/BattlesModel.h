// The battles of a folder as a table: one row per log, from the battle
// index's summaries, with the columns Date, Map, Type, Style, Host,
// Attackers, Defenders, Winner, Lasted and File. The model owns the
// summaries; rows are kept in the order they came, and a proxy sorts and
// filters them.
#pragma once

#include "battles/BattleSummary.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace window {

class BattlesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Date, Map, Type, Style, Host, Attackers, Defenders, Winner, Lasted, File, kColumns };

    explicit BattlesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display texts; for a log that did not read, a grey text and the reason
    // as the tooltip.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Shows files relative to `folder` (bytes, as the index was given it).
    void setBaseFolder(const QByteArray& folder);

    // Adds each summary as a new row, or replaces the row of the same file.
    void upsert(std::vector<battles::BattleSummary>&& batch);
    // Removes the rows of these files (as the summaries name them).
    void remove(const std::vector<std::string>& files);
    // Removes every row.
    void clear();

    // The summary of row `row`; its file and its when-played key.
    const battles::BattleSummary& summary(int row) const;
    // When the battle was played, in seconds (its date, else its file's
    // time), for sorting by date.
    std::int64_t playedAt(int row) const;
    // The text of `column` in row `row`, as shown.
    const QString& text(int row, int column) const;
    // Players, map and host in one text, for the filter.
    const QString& searchText(int row) const;
    // The row of `file`, or -1.
    int rowOf(const std::string& file) const;

private:
    struct Row {
        battles::BattleSummary summary;
        std::int64_t playedAt = 0;
        QString texts[kColumns];
        QString search;
    };
    Row makeRow(battles::BattleSummary&& summary) const;

    QByteArray base_;
    std::vector<Row> rows_;
    QHash<QByteArray, int> rowOfFile_;
};

} // namespace window
