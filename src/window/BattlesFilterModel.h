// Sorting and filtering of a BattlesModel. Dates sort as dates (a log
// without one by its file's time), lengths as lengths, texts without regard
// to case; a log that did not read always sorts last. The filter keeps the
// rows whose players, map or host contain its text, without regard to
// case or accents, whose winning side is the one asked for, whose date
// lies in the range asked for, and whose sides have the size asked for.
#pragma once

#include <QDate>
#include <QSortFilterProxyModel>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace battles {
struct BattleSummary;
}

namespace window {

class BattlesModel;

class BattlesFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Side { Any, Attackers, Defenders };
    // The sides' sizes: any, 1 v 1 to 4 v 4, or other (sides of different
    // sizes, or more than four a side).
    enum class Format { Any, OneVOne, TwoVTwo, ThreeVThree, FourVFour, Other };

    explicit BattlesFilterModel(QObject* parent = nullptr);

    // The model must be a BattlesModel.
    void setSourceModel(QAbstractItemModel* model) override;
    BattlesModel* battles() const { return battles_; }

    QString text() const { return text_; }
    void setText(const QString& text);
    Side side() const { return side_; }
    void setSide(Side side);
    // Battles on or after `since` and on or before `until` (a null date for
    // no bound); a log without a date counts by its file's day.
    QDate since() const { return since_; }
    QDate until() const { return until_; }
    void setDates(const QDate& since, const QDate& until);
    Format format() const { return format_; }
    static Format FormatOf(const battles::BattleSummary& battle);
    static Format FormatOf(std::size_t attackers, std::size_t defenders);
    void setFormat(Format format);

    // Whether the filter keeps the model's row `sourceRow`: quicker than
    // mapping each row, for a look at every row kept in any order.
    bool shows(int sourceRow) const { return filterAcceptsRow(sourceRow, {}); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // Whether row `a` comes before row `b` by `column` in the order asked
    // for, key by key.
    bool before(int a, int b, int column) const;
    // Every row's place in the order asked for, worked out at once: a sort
    // compares each row with many, and a place costs one look where the
    // keys cost several.
    void placeAll() const;
    // Each row's place among rows alike in the sorted column, as before()
    // breaks ties.
    mutable std::vector<std::uint32_t> ties_;
    mutable std::uint64_t tiesOf_ = 0;
    mutable bool tiesDynamic_ = false;
    // True while a sort of all the rows is under way.
    bool sortingAll_ = false;

    BattlesModel* battles_ = nullptr;
    // The places, empty until worked out, for the rows' generation (0 for
    // none yet) and the column, and the comparisons made key by key
    // meanwhile.
    void forgetPlaces() const;
    mutable std::vector<std::uint32_t> places_;
    mutable std::uint64_t placesOf_ = 0;
    mutable int placesColumn_ = -1;
    mutable std::size_t compared_ = 0;
    QString text_;
    // The text folded as the rows' filter texts are, in UTF-8.
    std::string needle_;
    Side side_ = Side::Any;
    QDate since_;
    QDate until_;
    // The bounds in the model's seconds, from the start of `since_` to the
    // end of `until_`.
    std::int64_t from_ = 0;
    std::int64_t to_ = 0;
    Format format_ = Format::Any;
};

} // namespace window
