#include "window/BattlesModel.h"

#include "battles/Formats.h"

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QStringList>
#include <algorithm>
#include <array>
#include <limits>

namespace window {

namespace {

QString FromLog(const std::string& bytes) {
    return QString::fromStdString(battles::TextFromLog(bytes));
}

QString Names(const std::vector<std::string>& names) {
    QStringList texts;
    for (const std::string& name : names) {
        texts << FromLog(name);
    }
    return texts.join(QStringLiteral(", "));
}

QString DateText(const std::optional<battles::BattleDateTime>& date) {
    if (!date) {
        return {};
    }
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date->year, 4, 10, QLatin1Char('0'))
        .arg(date->month, 2, 10, QLatin1Char('0'))
        .arg(date->day, 2, 10, QLatin1Char('0'))
        .arg(date->hour, 2, 10, QLatin1Char('0'))
        .arg(date->minute, 2, 10, QLatin1Char('0'))
        .arg(date->second, 2, 10, QLatin1Char('0'));
}

QString LastedText(const std::optional<std::int64_t>& seconds) {
    if (!seconds) {
        return {};
    }
    return QStringLiteral("%1:%2:%3")
        .arg(*seconds / 3600)
        .arg(*seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(*seconds % 60, 2, 10, QLatin1Char('0'));
}

constexpr std::array<const char*, BattlesModel::kColumns> kHeadings = {
    "Date", "Map", "Type", "Style", "Host", "Attackers", "Defenders", "Winner", "Lasted", "File"};

} // namespace

BattlesModel::BattlesModel(QObject* parent) : QAbstractTableModel(parent) {}

int BattlesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BattlesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant BattlesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns) {
        return {};
    }
    const Row& row = *rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.texts[index.column()];
    case Qt::ToolTipRole:
        if (!row.summary.valid) {
            return QString::fromStdString(row.summary.error);
        }
        return {};
    case Qt::ForegroundRole:
        if (!row.summary.valid) {
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Lasted) {
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    default:
        return {};
    }
}

QVariant BattlesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumns) {
        return QString::fromLatin1(kHeadings[static_cast<std::size_t>(section)]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void BattlesModel::setBaseFolder(const QByteArray& folder) {
    base_ = folder.endsWith('/') ? folder : folder + '/';
}

std::unique_ptr<BattlesModel::Row> BattlesModel::prepare(battles::BattleSummary&& summary,
                                                         const QByteArray& base_) {
    auto made = std::make_unique<Row>();
    Row& row = *made;
    row.texts[Date] = DateText(summary.date);
    row.texts[Map] = FromLog(summary.map);
    row.texts[Type] = FromLog(summary.type);
    row.texts[Style] = FromLog(summary.style);
    row.texts[Host] = FromLog(summary.host);
    row.texts[Attackers] = Names(summary.attackers);
    row.texts[Defenders] = Names(summary.defenders);
    row.texts[Winner] = FromLog(summary.victoryFor);
    row.texts[Lasted] = LastedText(summary.lastedSeconds);
    std::string_view file = summary.file;
    if (!base_.isEmpty() && file.size() > static_cast<std::size_t>(base_.size()) &&
        file.substr(0, static_cast<std::size_t>(base_.size())) ==
            std::string_view(base_.constData(), static_cast<std::size_t>(base_.size()))) {
        file.remove_prefix(static_cast<std::size_t>(base_.size()));
    }
    row.texts[File] = QString::fromStdString(battles::FileNameText(file));
    QStringList players;
    for (const auto* side : {&summary.attackers, &summary.defenders}) {
        for (const std::string& name : *side) {
            players << FromLog(name);
        }
    }
    for (const battles::PlayerSummary& player : summary.players) {
        players << FromLog(player.name);
    }
    row.search = players.join(u'\n') + u'\n' + row.texts[Map] + u'\n' + row.texts[Host];
    for (const int c : {Map, Type, Style, Host, Attackers, Defenders, Winner, File}) {
        row.keys[c] = row.texts[c].toCaseFolded();
    }
    for (int c = 0; c < kColumns; ++c) {
        std::uint64_t prefix = 0;
        const QString& key = row.keys[c];
        for (qsizetype i = 0; i < 4; ++i) {
            prefix = prefix << 16 | (i < key.size() ? key[i].unicode() : 0);
        }
        row.prefix[c] = prefix;
    }
    row.summary = std::move(summary);
    return made;
}

void BattlesModel::setKeys(std::size_t at, const Row& row) {
    if (at >= valid_.size()) {
        valid_.resize(at + 1);
        playedAt_.resize(at + 1);
        lasted_.resize(at + 1);
        for (auto& prefix : prefix_) {
            prefix.resize(at + 1);
        }
    }
    for (int c = 0; c < kColumns; ++c) {
        prefix_[c][at] = row.prefix[c];
    }
    valid_[at] = row.summary.valid ? 1 : 0;
    playedAt_[at] = battles::PlayedAtSeconds(row.summary);
    lasted_[at] = row.summary.lastedSeconds.value_or(std::numeric_limits<std::int64_t>::max());
}

void BattlesModel::upsert(std::vector<battles::BattleSummary>&& batch) {
    std::vector<std::unique_ptr<Row>> rows;
    rows.reserve(batch.size());
    for (battles::BattleSummary& summary : batch) {
        rows.push_back(prepare(std::move(summary), base_));
    }
    upsert(std::move(rows));
}

void BattlesModel::upsert(std::vector<std::unique_ptr<Row>>&& batch) {
    std::vector<std::unique_ptr<Row>> added;
    for (std::unique_ptr<Row>& row : batch) {
        const auto found = rowOfFile_.find(row->summary.file);
        if (found != rowOfFile_.end()) {
            const int at = found->second;
            rows_[static_cast<std::size_t>(at)] = std::move(row);
            setKeys(static_cast<std::size_t>(at), *rows_[static_cast<std::size_t>(at)]);
            emit dataChanged(index(at, 0), index(at, kColumns - 1));
        } else {
            added.push_back(std::move(row));
        }
    }
    if (added.empty()) {
        return;
    }
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
    rows_.reserve(rows_.size() + added.size());
    for (std::unique_ptr<Row>& row : added) {
        rowOfFile_.insert_or_assign(row->summary.file, static_cast<int>(rows_.size()));
        setKeys(rows_.size(), *row);
        rows_.push_back(std::move(row));
    }
    endInsertRows();
}

void BattlesModel::remove(const std::vector<std::string>& files) {
    std::vector<int> gone;
    for (const std::string& file : files) {
        const int at = rowOf(file);
        if (at >= 0) {
            gone.push_back(at);
        }
    }
    std::sort(gone.begin(), gone.end(), std::greater<>());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    for (const int at : gone) {
        beginRemoveRows(QModelIndex(), at, at);
        rows_.erase(rows_.begin() + at);
        valid_.erase(valid_.begin() + at);
        playedAt_.erase(playedAt_.begin() + at);
        lasted_.erase(lasted_.begin() + at);
        for (auto& prefix : prefix_) {
            prefix.erase(prefix.begin() + at);
        }
        endRemoveRows();
    }
    if (!gone.empty()) {
        rowOfFile_.clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            rowOfFile_.emplace(rows_[i]->summary.file, static_cast<int>(i));
        }
    }
}

void BattlesModel::clear() {
    beginResetModel();
    rows_.clear();
    rowOfFile_.clear();
    valid_.clear();
    playedAt_.clear();
    lasted_.clear();
    for (auto& prefix : prefix_) {
        prefix.clear();
    }
    endResetModel();
}

const battles::BattleSummary& BattlesModel::summary(int row) const {
    return rows_[static_cast<std::size_t>(row)]->summary;
}

const QString& BattlesModel::text(int row, int column) const {
    return rows_[static_cast<std::size_t>(row)]->texts[column];
}

const QString& BattlesModel::sortKey(int row, int column) const {
    return rows_[static_cast<std::size_t>(row)]->keys[column];
}

const QString& BattlesModel::searchText(int row) const {
    return rows_[static_cast<std::size_t>(row)]->search;
}

int BattlesModel::rowOf(const std::string& file) const {
    const auto found = rowOfFile_.find(file);
    return found == rowOfFile_.end() ? -1 : found->second;
}

} // namespace window
