// The battles of a folder as a table: one row per log, from the battle
// index's summaries, with the columns Date, Map, Type, Style, Host,
// Attackers, Defenders, Winner, Lasted and File. The model owns the
// summaries; rows are kept in the order they came, and a proxy sorts and
// filters them.
#pragma once

#include "battles/BattleSummary.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace window {

class BattlesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Date,
        Map,
        Type,
        Style,
        Host,
        Attackers,
        Defenders,
        Winner,
        Lasted,
        File,
        kColumns
    };

    // A summary with its texts as shown, its sort keys and its filter text,
    // made ready away from the event loop by prepare().
    struct Row {
        battles::BattleSummary summary;
        QString texts[kColumns];
        QString keys[kColumns];
        QString search;
        std::uint64_t prefix[kColumns] = {};
    };

    explicit BattlesModel(QObject* parent = nullptr);

    // Makes the row of `summary`, showing its file relative to `base` (as
    // baseFolder() gives it). Touches no model, so any thread may call it.
    static std::unique_ptr<Row> prepare(battles::BattleSummary&& summary, const QByteArray& base);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display texts; for a log that did not read, a grey text and the reason
    // as the tooltip.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Shows files relative to `folder` (bytes, as the index was given it).
    void setBaseFolder(const QByteArray& folder);
    // The folder files are shown relative to, as given; empty for
    // none.
    const QByteArray& baseFolder() const { return base_; }

    // Adds each summary as a new row, or replaces the row of the same file.
    void upsert(std::vector<battles::BattleSummary>&& batch);
    // The same for rows made by prepare(); new rows go in with one insert.
    void upsert(std::vector<std::unique_ptr<Row>>&& batch);
    // Removes the rows of these files (as the summaries name them): a few
    // runs of rows one range at a time, many at once by a reset, so that
    // thousands of logs gone cost one pass over the rows.
    void remove(const std::vector<std::string>& files);
    // Marks rows as new or changed since the folder was first read, until
    // clearFresh(): they show highlighted.
    void markFresh(const std::vector<std::string>& files);
    void clearFresh();
    bool fresh(int row) const { return fresh_[static_cast<std::size_t>(row)] != 0; }
    // Removes every row.
    void clear();

    // The summary of row `row`; its file and its when-played key.
    const battles::BattleSummary& summary(int row) const;
    // What the rows sort by, kept side by side so that a sort touches little
    // memory: whether the log read, when the battle was played in seconds
    // (its date, else its file's time), and its length in seconds (the
    // largest number when unknown).
    bool valid(int row) const { return valid_[static_cast<std::size_t>(row)] != 0; }
    std::int64_t playedAt(int row) const { return playedAt_[static_cast<std::size_t>(row)]; }
    std::int64_t lasted(int row) const { return lasted_[static_cast<std::size_t>(row)]; }
    // The text of `column` in row `row`, as shown.
    const QString& text(int row, int column) const;
    // Players, map and host in one text, folded by FoldForSearch, for the
    // filter.
    const QString& searchText(int row) const;
    // The text of `column` in row `row` folded to one case, for sorting, and
    // its first four characters as one number, which orders most pairs of
    // rows without a look at the texts.
    const QString& sortKey(int row, int column) const;
    std::uint64_t sortPrefix(int row, int column) const {
        return prefix_[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
    }
    // Row `row` itself, for a worker to hold while it reads it.
    std::shared_ptr<const Row> shared(int row) const {
        return rows_[static_cast<std::size_t>(row)];
    }
    // The row of `file`, or -1.
    int rowOf(const std::string& file) const;

private:
    void setKeys(std::size_t at, const Row& row);

    QByteArray base_;
    // Held by pointer: a row is large, and the rows grow while being read.
    // Shared, so that work on a worker (the ladder) may hold rows that the
    // table drops meanwhile.
    std::vector<std::shared_ptr<const Row>> rows_;
    std::unordered_map<std::string, int> rowOfFile_;
    std::vector<char> valid_;
    std::vector<char> fresh_;
    int freshCount_ = 0;
    std::vector<std::int64_t> playedAt_;
    std::vector<std::int64_t> lasted_;
    std::vector<std::uint64_t> prefix_[kColumns];
};

} // namespace window
