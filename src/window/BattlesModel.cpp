#include "window/BattlesModel.h"

#include "battles/Fields.h"
#include "battles/Formats.h"
#include "logreading/Windows1252.h"
#include "platform/FileSystem.h"
#include "text/Dates.h"
#include "window/FileNames.h"
#include "window/SearchText.h"

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QStringList>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <limits>

namespace window {

namespace {

// Rows are made by the thousand while a folder is read, so their texts are
// written straight into their strings: no UTF-8 step between the log's
// bytes and the QString, no QString::arg chains.

// Windows-1252 puts every byte on one character of the Basic Multilingual
// Plane, so a text has as many QChars as its bytes.
QString FromLog(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        *out++ = QChar(
            static_cast<char16_t>(logreading::Windows1252CodePoint(static_cast<unsigned char>(c))));
    }
    return text;
}

QString Names(const std::vector<QString>& names, qsizetype from, qsizetype count) {
    static const QString kComma = QStringLiteral(", ");
    qsizetype size = count > 1 ? (count - 1) * kComma.size() : 0;
    for (qsizetype i = from; i < from + count; ++i) {
        size += names[static_cast<std::size_t>(i)].size();
    }
    QString text;
    text.reserve(size);
    for (qsizetype i = from; i < from + count; ++i) {
        if (i > from) {
            text += kComma;
        }
        text += names[static_cast<std::size_t>(i)];
    }
    return text;
}

QString DateText(const std::optional<battles::BattleDateTime>& date) {
    if (!date) {
        return {};
    }
    const auto& d = *date;
    if (d.year < 0 || d.year > 9999 || d.month < 0 || d.month > 99 || d.day < 0 || d.day > 99 ||
        d.hour < 0 || d.hour > 99 || d.minute < 0 || d.minute > 99 || d.second < 0 ||
        d.second > 99) {
        // Not a date a log gives: shown as QString::arg shows such numbers.
        return QStringLiteral("%1-%2-%3 %4:%5:%6")
            .arg(d.year, 4, 10, QLatin1Char('0'))
            .arg(d.month, 2, 10, QLatin1Char('0'))
            .arg(d.day, 2, 10, QLatin1Char('0'))
            .arg(d.hour, 2, 10, QLatin1Char('0'))
            .arg(d.minute, 2, 10, QLatin1Char('0'))
            .arg(d.second, 2, 10, QLatin1Char('0'));
    }
    char buffer[text::kDateRoom];
    const char* end =
        text::PutIsoDate(buffer, d.year, d.month, d.day, d.hour, d.minute, d.second, ' ');
    return QString::fromLatin1(buffer, end - buffer);
}

QString LastedText(const std::optional<std::int64_t>& seconds) {
    if (!seconds) {
        return {};
    }
    if (*seconds < 0) {
        return QStringLiteral("%1:%2:%3")
            .arg(*seconds / 3600)
            .arg(*seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(*seconds % 60, 2, 10, QLatin1Char('0'));
    }
    char buffer[text::kDateRoom];
    const char* end = text::PutClock(buffer, *seconds);
    return QString::fromLatin1(buffer, end - buffer);
}

// The text folded to one case, sharing the text itself when folding leaves
// it as it is.
QString Folded(const QString& text) {
    bool upper = false;
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            return text.toCaseFolded();
        }
        upper = upper || (ch >= u'A' && ch <= u'Z');
    }
    if (!upper) {
        return text;
    }
    QString folded = text;
    for (QChar& ch : folded) {
        if (ch >= u'A' && ch <= u'Z') {
            ch = QChar(static_cast<char16_t>(ch.unicode() + (u'a' - u'A')));
        }
    }
    return folded;
}

// A file name as shown: its bytes as UTF-8 when they are, else as
// Windows-1252.
QString FileText(std::string_view file) {
    for (const char c : file) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return QString::fromStdString(battles::FileNameForDisplay(file));
        }
    }
    return QString::fromLatin1(file.data(), static_cast<qsizetype>(file.size()));
}

// The columns' fields, whose titles head them.
constexpr std::array<std::string_view, BattlesModel::kColumns> kKeys = {
    "date", "map", "type", "style", "host", "attackers", "defenders", "winner", "lasted_s", "file"};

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
    case Qt::BackgroundRole:
        if (fresh_[static_cast<std::size_t>(index.row())] != 0) {
            return QBrush(QPalette().color(QPalette::Active, QPalette::Highlight).lighter(170));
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
        return QString::fromStdString(
            battles::FieldOf(kKeys[static_cast<std::size_t>(section)]).column.title);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void BattlesModel::setBaseFolder(const QByteArray& folder) {
    base_ = folder;
}

std::unique_ptr<BattlesModel::Row> BattlesModel::prepare(battles::BattleSummary&& summary,
                                                         const QByteArray& base) {
    auto made = std::make_unique<Row>();
    Row& row = *made;
    // Every player's name once: the attackers', the defenders', then each
    // player's of the log, for the filter.
    std::vector<QString> names;
    names.reserve(summary.attackers.size() + summary.defenders.size() + summary.players.size());
    for (const auto* side : {&summary.attackers, &summary.defenders}) {
        for (const std::string& name : *side) {
            names.push_back(FromLog(name));
        }
    }
    for (const battles::PlayerSummary& player : summary.players) {
        names.push_back(FromLog(player.name));
    }
    const auto attackers = static_cast<qsizetype>(summary.attackers.size());
    const auto defenders = static_cast<qsizetype>(summary.defenders.size());
    row.texts[Date] = DateText(summary.date);
    row.texts[Map] = FromLog(summary.map);
    row.texts[Type] = FromLog(summary.type);
    row.texts[Style] = FromLog(summary.style);
    row.texts[Host] = FromLog(summary.host);
    row.texts[Attackers] = Names(names, 0, attackers);
    row.texts[Defenders] = Names(names, attackers, defenders);
    row.texts[Winner] = FromLog(summary.victoryFor);
    row.texts[Lasted] = LastedText(summary.lastedSeconds);
    std::string_view file = summary.file;
    // The index joins a folder and the names in it with the system's
    // separator (a backslash on Windows, whatever the folder given holds).
    const std::string_view folder(base.constData(), static_cast<std::size_t>(base.size()));
    if (!folder.empty() && file.size() > folder.size() && file.starts_with(folder)) {
        if (platform::IsPathSeparator(folder.back())) {
            file.remove_prefix(folder.size());
        } else if (platform::IsPathSeparator(file[folder.size()])) {
            file.remove_prefix(folder.size() + 1);
        }
    }
    row.texts[File] = FileText(file);
    qsizetype searchSize = row.texts[Map].size() + row.texts[Host].size() + 2;
    for (const QString& name : names) {
        searchSize += name.size() + 1;
    }
    row.search.reserve(searchSize);
    for (qsizetype i = 0; i < static_cast<qsizetype>(names.size()); ++i) {
        if (i > 0) {
            row.search += u'\n';
        }
        row.search += names[static_cast<std::size_t>(i)];
    }
    row.search += u'\n';
    row.search += row.texts[Map];
    row.search += u'\n';
    row.search += row.texts[Host];
    row.search = FoldForSearch(row.search);
    for (const int c : {Map, Type, Style, Host, Attackers, Defenders, Winner, File}) {
        row.keys[c] = Folded(row.texts[c]);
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
        fresh_.resize(at + 1);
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
    if (gone.empty()) {
        return;
    }
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    // The runs of neighbouring rows, last first, so that each run's row
    // numbers hold while the later ones go.
    std::vector<std::pair<int, int>> runs;
    for (const int at : gone) {
        if (!runs.empty() && runs.back().second + 1 == at) {
            runs.back().second = at;
        } else {
            runs.emplace_back(at, at);
        }
    }
    // Each removal costs the proxy and the views a pass over every row: past
    // a few runs, one reset is cheaper.
    constexpr std::size_t kMostRuns = 8;
    const bool reset = runs.size() > kMostRuns;
    // Rows gone are freed on a worker: thousands of them, each with its
    // summary and texts, take the event loop tens of milliseconds to free.
    auto freed = std::make_shared<std::vector<std::shared_ptr<const Row>>>();
    freed->reserve(gone.size());
    const auto keep = [&] {
        std::vector<char> dropped(rows_.size(), 0);
        for (const int at : gone) {
            dropped[static_cast<std::size_t>(at)] = 1;
        }
        std::size_t to = 0;
        for (std::size_t from = 0; from < rows_.size(); ++from) {
            if (dropped[from] != 0) {
                freshCount_ -= fresh_[from];
                freed->push_back(std::move(rows_[from]));
                continue;
            }
            if (to != from) {
                rows_[to] = std::move(rows_[from]);
                valid_[to] = valid_[from];
                fresh_[to] = fresh_[from];
                playedAt_[to] = playedAt_[from];
                lasted_[to] = lasted_[from];
                for (auto& prefix : prefix_) {
                    prefix[to] = prefix[from];
                }
            }
            ++to;
        }
        rows_.resize(to);
        valid_.resize(to);
        fresh_.resize(to);
        playedAt_.resize(to);
        lasted_.resize(to);
        for (auto& prefix : prefix_) {
            prefix.resize(to);
        }
        rowOfFile_.clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            rowOfFile_.emplace(rows_[i]->summary.file, static_cast<int>(i));
        }
    };
    if (reset) {
        beginResetModel();
        keep();
        endResetModel();
        QThreadPool::globalInstance()->start([freed] { freed->clear(); });
        return;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const auto first = static_cast<std::ptrdiff_t>(run->first);
        const auto end = static_cast<std::ptrdiff_t>(run->second) + 1;
        beginRemoveRows(QModelIndex(), run->first, run->second);
        for (std::ptrdiff_t i = first; i < end; ++i) {
            freshCount_ -= fresh_[static_cast<std::size_t>(i)];
        }
        rows_.erase(rows_.begin() + first, rows_.begin() + end);
        valid_.erase(valid_.begin() + first, valid_.begin() + end);
        fresh_.erase(fresh_.begin() + first, fresh_.begin() + end);
        playedAt_.erase(playedAt_.begin() + first, playedAt_.begin() + end);
        lasted_.erase(lasted_.begin() + first, lasted_.begin() + end);
        for (auto& prefix : prefix_) {
            prefix.erase(prefix.begin() + first, prefix.begin() + end);
        }
        endRemoveRows();
    }
    rowOfFile_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rowOfFile_.emplace(rows_[i]->summary.file, static_cast<int>(i));
    }
}

void BattlesModel::markFresh(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const int at = rowOf(file);
        if (at >= 0 && fresh_[static_cast<std::size_t>(at)] == 0) {
            fresh_[static_cast<std::size_t>(at)] = 1;
            ++freshCount_;
            emit dataChanged(index(at, 0), index(at, kColumns - 1), {Qt::BackgroundRole});
        }
    }
}

void BattlesModel::clearFresh() {
    if (freshCount_ == 0) {
        return;
    }
    for (std::size_t i = 0; i < fresh_.size(); ++i) {
        if (fresh_[i] != 0) {
            fresh_[i] = 0;
            const int at = static_cast<int>(i);
            emit dataChanged(index(at, 0), index(at, kColumns - 1), {Qt::BackgroundRole});
        }
    }
    freshCount_ = 0;
}

void BattlesModel::clear() {
    beginResetModel();
    rows_.clear();
    rowOfFile_.clear();
    valid_.clear();
    fresh_.clear();
    freshCount_ = 0;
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
