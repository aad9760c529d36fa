#include "Export.h"

#include "Fields.h"
#include "Sqlite.h"
#include "platform/Paths.h"
#include "platform/StagedFiles.h"

#include <filesystem>
#include <system_error>

namespace battles {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBattleKeys[] = {"file",
                                            "valid",
                                            "error",
                                            "date",
                                            "map",
                                            "type",
                                            "style",
                                            "host",
                                            "winner",
                                            "lasted_s",
                                            "players",
                                            "attackers_florins",
                                            "defenders_florins"};

const std::vector<const Field*>& BattleFieldList() {
    static const std::vector<const Field*> fields = FieldsOf(kBattleKeys);
    return fields;
}

const std::vector<Column> kPlayerColumns = {
    {"file", "File", false},
    {"player", "Player", true},
    {"name", "Name", false},
    {"stance", "Stance", false},
    {"won", "Won", false},
    {"enemy_killed", "Enemy killed", true},
    {"enemy_captured", "Enemy captured", true},
    {"men_killed", "Men killed", true},
    {"men_routed", "Men routed", true},
    {"generals_rank", "General's rank", true},
    {"florins_spent", "Florins spent", true},
    {"units", "Units", true},
};

const std::vector<Column> kUnitColumns = {
    {"file", "File", false},
    {"player", "Player", true},
    {"unit", "Unit", true},
    {"type", "Type", false},
    {"general", "General", false},
    {"faction_leader", "Faction leader", false},
    {"men", "Men", true},
    {"kills", "Kills", true},
    {"losses", "Losses", true},
    {"cost", "Cost", true},
    {"valor", "Valor", true},
    {"weapon", "Weapon", true},
    {"armour", "Armour", true},
    {"men_routed", "Men routed", true},
    {"men_killed", "Men killed", true},
    {"men_captured", "Men captured", true},
    {"men_remaining", "Men remaining", true},
};

constexpr const char* kSchema = "CREATE TABLE battles ("
                                " file TEXT PRIMARY KEY,"
                                " valid INTEGER NOT NULL,"
                                " error TEXT,"
                                " date TEXT,"
                                " map TEXT NOT NULL,"
                                " type TEXT NOT NULL,"
                                " style TEXT NOT NULL,"
                                " host TEXT NOT NULL,"
                                " winner TEXT NOT NULL,"
                                " lasted_s INTEGER,"
                                " players INTEGER NOT NULL,"
                                " attackers_florins INTEGER,"
                                " defenders_florins INTEGER);"
                                "CREATE TABLE players ("
                                " file TEXT NOT NULL REFERENCES battles (file),"
                                " player INTEGER NOT NULL,"
                                " name TEXT NOT NULL,"
                                " stance TEXT NOT NULL,"
                                " won INTEGER NOT NULL,"
                                " enemy_killed INTEGER,"
                                " enemy_captured INTEGER,"
                                " men_killed INTEGER,"
                                " men_routed INTEGER,"
                                " generals_rank INTEGER,"
                                " florins_spent INTEGER,"
                                " units INTEGER NOT NULL,"
                                " PRIMARY KEY (file, player));"
                                "CREATE TABLE units ("
                                " file TEXT NOT NULL,"
                                " player INTEGER NOT NULL,"
                                " unit INTEGER NOT NULL,"
                                " type TEXT NOT NULL,"
                                " general INTEGER NOT NULL,"
                                " faction_leader INTEGER NOT NULL,"
                                " men INTEGER NOT NULL,"
                                " kills INTEGER NOT NULL,"
                                " losses INTEGER NOT NULL,"
                                " cost INTEGER NOT NULL,"
                                " valor INTEGER NOT NULL,"
                                " weapon INTEGER NOT NULL,"
                                " armour INTEGER NOT NULL,"
                                " men_routed INTEGER NOT NULL,"
                                " men_killed INTEGER NOT NULL,"
                                " men_captured INTEGER NOT NULL,"
                                " men_remaining INTEGER NOT NULL,"
                                " PRIMARY KEY (file, player, unit),"
                                " FOREIGN KEY (file, player) REFERENCES players (file, player));";

Cell Optional(const std::optional<std::int64_t>& n) {
    return n ? Cell(*n) : Cell();
}

} // namespace

std::span<const Column> BattleColumns() {
    static const std::vector<Column> columns = ColumnsOf(BattleFieldList());
    return columns;
}
std::span<const Column> PlayerColumns() {
    return kPlayerColumns;
}
std::span<const Column> UnitColumns() {
    return kUnitColumns;
}

std::vector<Cell> BattleCells(const BattleSummary& b) {
    std::vector<Cell> cells;
    cells.reserve(BattleFieldList().size());
    for (const Field* field : BattleFieldList()) {
        cells.push_back(CellOf(*field, b));
    }
    return cells;
}

std::vector<Cell> PlayerCells(const BattleSummary& b, std::size_t player) {
    const PlayerSummary& p = b.players.at(player);
    return {
        FileNameText(b.file),
        static_cast<std::int64_t>(player + 1),
        TextFromLog(p.name),
        TextFromLog(p.stance),
        p.won,
        Optional(p.enemyKilled),
        Optional(p.enemyCaptured),
        Optional(p.menKilled),
        Optional(p.menRouted),
        Optional(p.generalsRank),
        Optional(p.florinsSpent),
        std::int64_t{p.unitCount},
    };
}

std::vector<Cell> UnitCells(const BattleSummary& b, std::size_t player, std::size_t unit) {
    const UnitSummary& u = b.players.at(player).units.at(unit);
    return {
        FileNameText(b.file),
        static_cast<std::int64_t>(player + 1),
        static_cast<std::int64_t>(unit + 1),
        TextFromLog(u.type),
        u.general,
        u.factionLeader,
        std::int64_t{u.men},
        std::int64_t{u.kills},
        std::int64_t{u.losses},
        std::int64_t{u.cost},
        std::int64_t{u.valor},
        std::int64_t{u.weapon},
        std::int64_t{u.armour},
        std::int64_t{u.routed},
        std::int64_t{u.killed},
        std::int64_t{u.captured},
        std::int64_t{u.remaining},
    };
}

CsvExport::CsvExport(std::string folder, bool byteOrderMark) : folder_(std::move(folder)) {
    std::error_code ec;
    const fs::path where = platform::FsPath(folder_);
    fs::create_directories(where, ec);
    std::error_code ignored;
    if (!fs::is_directory(where, ignored)) {
        throw ExportError(folder_ + ": cannot make the folder" +
                          (ec ? ": " + ec.message() : std::string()));
    }
    try {
        files_ = std::make_unique<platform::StagedFiles>(
            folder_, std::vector<std::string>{"battles.csv", "players.csv", "units.csv"});
    } catch (const platform::StagingError& e) {
        throw ExportError(e.what());
    }
    buffers_.resize(3);
    const std::span<const Column> columns[] = {BattleColumns(), kPlayerColumns, kUnitColumns};
    for (std::size_t i = 0; i < 3; ++i) {
        buffers_[i].resize(1 << 16);
        std::setvbuf(files_->file(i), buffers_[i].data(), _IOFBF, buffers_[i].size());
        if (byteOrderMark) {
            write(i, "\xEF\xBB\xBF");
        }
        write(i, CsvHeader(columns[i]));
    }
}

CsvExport::~CsvExport() = default;

void CsvExport::write(std::size_t file, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), files_->file(file)) != text.size()) {
        static constexpr const char* kNames[] = {"battles.csv", "players.csv", "units.csv"};
        throw ExportError(platform::JoinPath(folder_, kNames[file]) +
                          ": cannot be written: " + std::generic_category().message(errno));
    }
}

void CsvExport::add(const BattleSummary& battle) {
    row_.clear();
    AppendCsvRow(row_, BattleFieldList(), battle, scratch_);
    write(0, row_);
    for (std::size_t p = 0; p < battle.players.size(); ++p) {
        write(1, CsvLine(PlayerCells(battle, p)));
        for (std::size_t u = 0; u < battle.players[p].units.size(); ++u) {
            write(2, CsvLine(UnitCells(battle, p, u)));
        }
    }
}

void CsvExport::finish() {
    try {
        files_->publish();
    } catch (const platform::StagingError& e) {
        throw ExportError(e.what());
    }
}

struct SqliteExport::Impl {
    std::string target;
    std::unique_ptr<platform::StagedFile> partial;
    std::unique_ptr<sqlite::Database> db;
    std::unique_ptr<sqlite::Transaction> transaction;
    std::unique_ptr<sqlite::Statement> battles;
    std::unique_ptr<sqlite::Statement> players;
    std::unique_ptr<sqlite::Statement> units;

    ~Impl() { closeAndRemove(); }

    void closeAndRemove() {
        transaction.reset();
        battles.reset();
        players.reset();
        units.reset();
        db.reset();
        partial.reset();
    }
};

namespace {

void Insert(sqlite::Statement& statement, const std::vector<Cell>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        const Cell& cell = cells[i];
        if (const auto* b = std::get_if<bool>(&cell)) {
            statement.bind(index, *b ? 1 : 0);
        } else if (const auto* n = std::get_if<std::int64_t>(&cell)) {
            statement.bind(index, *n);
        } else if (const auto* s = std::get_if<std::string>(&cell)) {
            statement.bindText(index, *s);
        } else {
            statement.bindNull(index);
        }
    }
    statement.run();
}

std::string Placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 1; i <= count; ++i) {
        out += (i > 1 ? ",?" : "?") + std::to_string(i);
    }
    return out;
}

} // namespace

SqliteExport::SqliteExport(std::string file) : impl_(std::make_unique<Impl>()) {
    impl_->target = std::move(file);
    try {
        impl_->partial = std::make_unique<platform::StagedFile>(impl_->target);
    } catch (const platform::StagingError& e) {
        throw ExportError(e.what());
    }
    try {
        impl_->db = std::make_unique<sqlite::Database>(impl_->partial->path(), true);
        // A fresh file that only becomes the export once whole needs no
        // journal of its own.
        impl_->db->exec("PRAGMA journal_mode=OFF");
        impl_->db->exec("PRAGMA synchronous=OFF");
        impl_->db->exec(kSchema);
        impl_->transaction = std::make_unique<sqlite::Transaction>(*impl_->db, true);
        impl_->battles = std::make_unique<sqlite::Statement>(
            *impl_->db,
            ("INSERT INTO battles VALUES (" + Placeholders(BattleFieldList().size()) + ")")
                .c_str());
        impl_->players = std::make_unique<sqlite::Statement>(
            *impl_->db,
            ("INSERT INTO players VALUES (" + Placeholders(kPlayerColumns.size()) + ")").c_str());
        impl_->units = std::make_unique<sqlite::Statement>(
            *impl_->db,
            ("INSERT INTO units VALUES (" + Placeholders(kUnitColumns.size()) + ")").c_str());
    } catch (const sqlite::Error& e) {
        throw ExportError(impl_->target + ": cannot be written: " + e.what());
    }
}

SqliteExport::~SqliteExport() = default;

void SqliteExport::add(const BattleSummary& battle) {
    try {
        Insert(*impl_->battles, BattleCells(battle));
        for (std::size_t p = 0; p < battle.players.size(); ++p) {
            Insert(*impl_->players, PlayerCells(battle, p));
            for (std::size_t u = 0; u < battle.players[p].units.size(); ++u) {
                Insert(*impl_->units, UnitCells(battle, p, u));
            }
        }
    } catch (const sqlite::Error& e) {
        throw ExportError(impl_->target + ": cannot be written: " + e.what());
    }
}

void SqliteExport::finish() {
    try {
        impl_->transaction->commit();
        impl_->transaction.reset();
        impl_->battles.reset();
        impl_->players.reset();
        impl_->units.reset();
        impl_->db.reset();
    } catch (const sqlite::Error& e) {
        throw ExportError(impl_->target + ": cannot be written: " + e.what());
    }
    try {
        impl_->partial->publish();
    } catch (const platform::StagingError& e) {
        throw ExportError(e.what());
    }
}

} // namespace battles
