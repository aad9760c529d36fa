// Sorting and filtering of a BattlesModel. Dates sort as dates (a log
// without one by its file's time), lengths as lengths, texts without regard
// to case; a log that did not read always sorts last. The filter keeps the
// rows whose players, map or host contain its text, without regard to
// case or accents, and whose winning side is the one asked for.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>

namespace window {

class BattlesModel;

class BattlesFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Side { Any, Attackers, Defenders };

    explicit BattlesFilterModel(QObject* parent = nullptr);

    // The model must be a BattlesModel.
    void setSourceModel(QAbstractItemModel* model) override;
    BattlesModel* battles() const { return battles_; }

    QString text() const { return text_; }
    void setText(const QString& text);
    Side side() const { return side_; }
    void setSide(Side side);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    BattlesModel* battles_ = nullptr;
    QString text_;
    QString needle_;
    Side side_ = Side::Any;
};

} // namespace window
