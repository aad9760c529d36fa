// The battles of a folder as a table: one row per log, from the battle
// index's summaries, with the columns Date, Map, Type, Style, Host,
// Attackers, Defenders, Winner, Lasted and File. Rows are kept in the order
// they came, and a proxy sorts and filters them.
//
// A folder may hold hundreds of thousands of logs, so a row keeps only
// what the table, the filter, the sort and the pages over the rows need,
// in compact bytes: the battle's fields and its players' figures as the
// cache encodes them, its units summed by type, and the filter's text.
// Shown texts are made when a view asks for them. Rows sort by numbers: each
// text column's folded texts are kept once each, in a pool that ranks them.
#pragma once

#include "battles/BattleIndex.h"
#include "battles/BattleSummary.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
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

    // What rows share: each text column's sort keys (its texts folded to one
    // case, each once, by number) and the names of the unit types. Rows are
    // made on a worker while the table is read on the event loop, so it
    // holds a lock of its own.
    class Pools {
    public:
        // The numbers of rows' keys among each column's keys, made when
        // new: `keys` holds kColumns texts a row,
        // `numbers` takes their numbers (those of columns that sort by
        // number are left alone). One short hold of the lock for many rows,
        // which workers make side by side.
        void number(std::span<const std::string_view> keys, std::span<std::uint32_t> numbers);
        // The text of key `number` of column `column`.
        std::string keyText(int column, std::uint32_t number);
        // Each of `totals` with its types numbered among the rows' (made
        // when new) rather than in its own list.
        void renumber(std::span<battles::UnitTotals> totals);
        // Each key's place in the order of column `column`'s keys, by
        // number: brought up to date for keys new since the last call.
        std::shared_ptr<const std::vector<std::uint32_t>> ranks(int column);
        // The unit types' names by number; a later list extends an earlier.
        std::shared_ptr<const std::vector<std::string>> types();
        // Brings every column's ranks up to date, so that a sort on the
        // event loop finds them ready.
        void rankAll();

    private:
        // A key with its hash, worked out once, away from the lock.
        struct Hashed {
            std::string_view text;
            std::size_t hash = 0;
            bool operator==(const Hashed& other) const { return text == other.text; }
        };
        struct HashOf {
            std::size_t operator()(const Hashed& key) const { return key.hash; }
        };
        struct Keys {
            // By number, back to back in blocks that never move, so that
            // the views of them stay good while more come.
            std::vector<std::string_view> texts;
            std::vector<std::unique_ptr<char[]>> blocks;
            std::size_t used = 0;
            std::size_t size = 0;
            std::unordered_map<Hashed, std::uint32_t, HashOf> numbers;
            // The numbers in the keys' order, as far as ranked.
            std::vector<std::uint32_t> sorted;
            std::shared_ptr<const std::vector<std::uint32_t>> ranks;

            // `text`, copied into the blocks.
            std::string_view keep(std::string_view text);
        };
        void rank(Keys& keys);

        std::mutex lock_;
        Keys keys_[kColumns];
        // The types' own, so that numbering them waits on no key.
        std::mutex typesLock_;
        std::vector<std::string> typeNames_;
        std::unordered_map<std::string, std::uint32_t> typeNumbers_;
        std::shared_ptr<const std::vector<std::string>> types_;
        // The numbers of the types of the list renumbered last (the index
        // hands one list to many summaries), kNone where not yet looked up.
        std::shared_ptr<const std::vector<std::string>> lastList_;
        std::vector<std::uint32_t> lastNumbers_;
    };

    // A log's row, made ready away from the event loop by prepare(). Its
    // texts stand back to back in one block, which a row allocates once.
    struct Row {
        // The file as the index names it; shown from `shownFrom` on.
        std::string_view file() const { return part(0); }
        // The battle's fields and its players' figures (without units), as
        // the cache encodes them.
        std::string_view head() const { return part(1); }
        // Its units summed by type, the types numbered in the Pools.
        std::string_view units() const { return part(2); }
        // Players, map and host in one text, folded by FoldForSearch, in
        // UTF-8, for the filter.
        std::string_view search() const { return part(3); }
        // Puts the four texts above in the row's block.
        void pack(std::string_view file, std::string_view head, std::string_view units,
                  std::string_view search);

        std::uint64_t size = 0;
        std::int64_t modified = 0;
        // When the battle was played in seconds (its date, else its file's
        // time), and its length in seconds (the largest number when
        // unknown).
        std::int64_t playedAt = 0;
        std::int64_t lasted = 0;
        // Each text column's key by number in the Pools.
        std::uint32_t keys[kColumns] = {};
        std::uint32_t shownFrom = 0;
        // FileHash(file()), made with the row away from the event loop.
        std::uint32_t fileHash = 0;
        std::uint16_t attackers = 0;
        std::uint16_t defenders = 0;
        bool valid = false;
        bool attackersWon = false;
        bool defendersWon = false;
        bool hasUnits = false;

    private:
        std::string_view part(int i) const {
            const std::uint32_t from = i == 0 ? 0 : ends_[i - 1];
            return {bytes_.get() + from, ends_[i] - from};
        }
        std::unique_ptr<char[]> bytes_;
        std::uint32_t ends_[4] = {};
    };

    explicit BattlesModel(QObject* parent = nullptr);

    // Makes the rows of `batch`, taking from its summaries what they keep,
    // showing their files relative to `base` (as baseFolder() gives it),
    // with their keys in `pools`. Touches no model, so any thread may call
    // it.
    static std::vector<std::unique_ptr<Row>> prepare(std::span<battles::BattleSummary> batch,
                                                     const QByteArray& base, Pools& pools);
    static std::vector<std::unique_ptr<Row>> prepare(std::vector<battles::BattleSummary>&& batch,
                                                     const QByteArray& base, Pools& pools) {
        return prepare(std::span<battles::BattleSummary>(batch), base, pools);
    }
    // The pools of the rows of this model; new ones after clear().
    const std::shared_ptr<Pools>& pools() const { return pools_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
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
    // The same for rows made by prepare() with pools(); new rows go in with
    // one insert.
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
    // Makes room for `rows` rows in all, which a reading expects.
    void reserve(std::size_t rows);

    // The summary of row `row`: the battle's fields, its players' figures
    // without their units, and its units summed by type.
    battles::BattleSummary summary(int row) const;
    // The summary of a row held apart from the model (see shared()), its
    // unit types' names from `types` (the Pools' at least as new as the
    // row).
    static battles::BattleSummary
    SummaryOf(const Row& row, const std::shared_ptr<const std::vector<std::string>>& types);
    // The file of row `row` as the index names it, its size and
    // modification time.
    std::string_view file(int row) const { return at(row).file(); }
    std::uint64_t size(int row) const { return at(row).size; }
    std::int64_t modified(int row) const { return at(row).modified; }
    // What the rows sort and filter by, kept side by side so that a sort
    // touches little memory: whether the log read, when the battle was
    // played, and its length (see Row).
    bool valid(int row) const { return valid_[static_cast<std::size_t>(row)] != 0; }
    std::int64_t playedAt(int row) const { return playedAt_[static_cast<std::size_t>(row)]; }
    std::int64_t lasted(int row) const { return lasted_[static_cast<std::size_t>(row)]; }
    // The players on each side, and whether each side won.
    int attackers(int row) const { return at(row).attackers; }
    int defenders(int row) const { return at(row).defenders; }
    bool attackersWon(int row) const { return at(row).attackersWon; }
    bool defendersWon(int row) const { return at(row).defendersWon; }
    // The text of `column` in row `row`, as shown.
    QString text(int row, int column) const;
    // Players, map and host in one text, folded by FoldForSearch, in UTF-8.
    std::string_view searchText(int row) const { return at(row).search(); }
    // Row `row`'s place among the rows by the text of `column` folded to one
    // case (rows of equal texts share it).
    std::uint32_t sortRank(int row, int column) const;
    // The same of every row, by row.
    const std::vector<std::uint32_t>& sortRanks(int column) const;
    // Counts the changes of the rows: what is worked out from them holds
    // while it stays.
    std::uint64_t generation() const { return generation_; }
    // Row `row` itself, for a worker to hold while it reads it.
    std::shared_ptr<const Row> shared(int row) const {
        return rows_[static_cast<std::size_t>(row)];
    }
    // The full summaries (players with their units, the conditions) of
    // `files`, in their order, read now by the battle index with the options
    // given (from the cache, mostly): rows keep less. A log that no longer
    // reads is left out.
    std::vector<battles::BattleSummary> details(const std::vector<std::string>& files) const;
    void setDetailsOptions(battles::IndexOptions options) { details_ = std::move(options); }

    // The row of `file`, or -1.
    int rowOf(const std::string& file) const;

private:
    // The rows by their files: an open table of row numbers with their
    // files' hashes, so that finding a file costs about one look into
    // memory and adding a row no allocation, where a map of hundreds of
    // thousands of nodes misses the cache at each step.
    class FileIndex {
    public:
        // The row of `file`, or -1; of two rows of one file, the first
        // added.
        int find(std::string_view file, std::uint32_t hash,
                 const std::vector<std::shared_ptr<const Row>>& rows) const;
        void add(std::uint32_t hash, int row);
        void reserve(std::size_t rows);
        void clear();

    private:
        void grow(std::size_t room);
        // Each the row's number plus one above its file's hash; 0 for none.
        std::vector<std::uint64_t> slots_;
        std::size_t used_ = 0;
    };
    static std::uint32_t FileHash(std::string_view file);

    // What a batch's rows are made of, until their keys' numbers and their
    // units' types are known.
    struct BatchParts;
    static std::unique_ptr<Row> MakeRow(battles::BattleSummary&& summary, const QByteArray& base,
                                        BatchParts& parts);
    static battles::IndexOptions NoCache() {
        battles::IndexOptions options;
        options.useCache = false;
        return options;
    }
    const Row& at(int row) const { return *rows_[static_cast<std::size_t>(row)]; }
    void setKeys(std::size_t at, const Row& row);
    void changed();

    QByteArray base_;
    battles::IndexOptions details_ = NoCache();
    std::shared_ptr<Pools> pools_;
    // Shared, so that work on a worker (the ladder) may hold rows that the
    // table drops meanwhile.
    std::vector<std::shared_ptr<const Row>> rows_;
    FileIndex rowOfFile_;
    std::vector<char> valid_;
    std::vector<char> fresh_;
    int freshCount_ = 0;
    std::vector<std::int64_t> playedAt_;
    std::vector<std::int64_t> lasted_;
    // The ranks of a column's rows, made when a sort first asks for them
    // and kept until the rows or the ranks change.
    mutable std::vector<std::uint32_t> rowRanks_[kColumns];
    mutable bool ranked_[kColumns] = {};
    std::uint64_t generation_ = 0;
    // The texts of the row shown last: a view asks for a row's columns one
    // after another.
    mutable int textsRow_ = -1;
    mutable QString texts_[kColumns];
};

} // namespace window
