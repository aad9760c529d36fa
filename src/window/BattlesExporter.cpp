/*
 * Turns battle rows, statistics tables or the ladder into CSV files in one folder. Callers choose
 * through `write`, or call `rows`, `statistics` or `ladder` directly; failure comes back as false
 * with a text in `error`. Rows pass from the filter proxy through the feed's model, which reads
 * the logs' details, into a `CsvExport`. Statistics and ladder come from the digest and go through
 * `QSaveFile`, which replaces a file only on commit. `Files` repeats the names as literals, so a
 * renamed output must be changed in both places.
 */
#include "window/BattlesExporter.h"

#include "battles/Export.h"
#include "battles/Formats.h"
#include "platform/Paths.h"
#include "window/BattlesDigest.h"
#include "window/BattlesFeed.h"
#include "window/BattlesFilterModel.h"
#include "window/BattlesModel.h"
#include "window/FileNames.h"
#include "window/LadderModels.h"
#include "window/StatsModel.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace window {

BattlesExporter::BattlesExporter(BattlesFeed& feed, const BattlesFilterModel& rows,
                                 BattlesDigest& digest)
    : feed_(feed), rows_(rows), digest_(digest) {}

QStringList BattlesExporter::Files(What what) {
    switch (what) {
    case What::Ladder:
        return {QStringLiteral("ladder.csv")};
    case What::Statistics:
        return {QStringLiteral("stats-player.csv"), QStringLiteral("stats-unit.csv"),
                QStringLiteral("stats-map.csv")};
    case What::Rows:
        break;
    }
    // Reached by `Rows`, whose case only breaks, so that every path through the function returns a
    // list.
    return {QStringLiteral("battles.csv"), QStringLiteral("players.csv"),
            QStringLiteral("units.csv")};
}

// Only looks and changes nothing: an empty list means that none of the names `Files` gives for
// `what` was found in `folder`.
QStringList BattlesExporter::Standing(What what, const QString& folder) {
    QStringList standing;
    for (const QString& name : Files(what)) {
        if (QFileInfo::exists(folder + u'/' + name)) {
            standing << name;
        }
    }
    return standing;
}

bool BattlesExporter::write(What what, const QByteArray& folder, QString& error, bool forExcel) {
    switch (what) {
    case What::Statistics:
        return statistics(folder, error, forExcel);
    case What::Ladder:
        return ladder(folder, error, forExcel);
    case What::Rows:
        break;
    }
    return rows(folder, error, forExcel);
}

bool BattlesExporter::rows(const QByteArray& folder, QString& error, bool forExcel) const {
    // Errors from the export or from reading details arrive as exceptions; they end here and
    // become the false and `error` that the other writers return.
    try {
        battles::CsvExport out(folder.toStdString(), forExcel);
        // Rows keep no units: the logs' details are read again (from the
        // cache, mostly), a portion at a time, so that they never all stand
        // in memory at once.
        constexpr int kPortion = 2048;
        // With 5000 rows the portions start at 0, 2048 and 4096, and `std::min` cuts the last one
        // to 904 rows. No rows means no pass, yet `finish` still runs.
        for (int r = 0; r < rows_.rowCount(); r += kPortion) {
            std::vector<std::string> files;
            for (int i = r; i < std::min(r + kPortion, rows_.rowCount()); ++i) {
                // `i` counts rows as filtered and sorted, while the model's `file` wants its own
                // row number; without `mapToSource` other logs would be exported.
                files.emplace_back(feed_.model()->file(rows_.mapToSource(rows_.index(i, 0)).row()));
            }
            for (const battles::BattleSummary& battle : feed_.model()->details(files)) {
                out.add(battle);
            }
        }
        out.finish();
        return true;
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
}

bool BattlesExporter::statistics(const QByteArray& folder, QString& error, bool forExcel) {
    // Must come before the tables are read below, or they could hold counts from before the latest
    // change.
    digest_.updateStatistics();
    std::error_code made;
    // The result in `made` is not looked at: when the folder could not be made, opening the file
    // fails and gives the reason.
    std::filesystem::create_directories(platform::FsPath(folder.toStdString()), made);
    const std::array<std::pair<const StatsModel*, const char*>, 3> tables{{
        {digest_.playerStats(), "stats-player.csv"},
        {digest_.unitStats(), "stats-unit.csv"},
        {digest_.mapStats(), "stats-map.csv"},
    }};
    // Each file is committed by itself, so a failure at the second table leaves the first one
    // already replaced.
    for (const auto& [stats, name] : tables) {
        // Written beside its name and moved there at the end, so that a
        // failure leaves what stood there before.
        QSaveFile file(DecodeFileName(JoinFileName(folder, name)));
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
            return false;
        }
        if (forExcel) {
            file.write("\xEF\xBB\xBF");
        }
        battles::WriteStats(stats->statistics(), battles::OutputFormat::Csv, 0,
                            [&file](std::string_view text) {
                                file.write(text.data(), static_cast<qint64>(text.size()));
                            });
        // Results of the single writes need no check: `QSaveFile` remembers a failed write, and
        // `commit` then returns false and drops the temporary file.
        if (!file.commit()) {
            error = file.errorString();
            return false;
        }
    }
    return true;
}

bool BattlesExporter::ladder(const QByteArray& folder, QString& error, bool forExcel) {
    std::error_code made;
    std::filesystem::create_directories(platform::FsPath(folder.toStdString()), made);
    QSaveFile file(DecodeFileName(JoinFileName(folder, "ladder.csv")));
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (forExcel) {
        file.write("\xEF\xBB\xBF");
    }
    const std::string text = LadderCsv(digest_.ladder());
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace window
