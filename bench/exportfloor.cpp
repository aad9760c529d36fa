// exportfloor SOURCE TARGET: what SQLite itself needs to write the rows of
// an export, the floor that `battlelog export --sqlite` is timed against.
// Makes the new database TARGET with the tables of SOURCE (an export, read
// through ATTACH) under the same schema and the same pragmas, and fills each
// with INSERT ... SELECT of SOURCE's rows, in one transaction on one thread.
// The SELECT has a WHERE clause so that SQLite builds every record as the
// export does, rather than copying SOURCE's stored records whole (its
// transfer optimisation, which would need the rows already written).
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

bool Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "exportfloor: %s: %s\n", sql.c_str(), message ? message : "");
        sqlite3_free(message);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: exportfloor SOURCE TARGET\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) {
        std::fprintf(stderr, "exportfloor: %s: %s\n", argv[2], sqlite3_errmsg(db));
        return 1;
    }
    std::string attach = "ATTACH '";
    for (const char* c = argv[1]; *c != '\0'; ++c) {
        attach += *c == '\'' ? std::string("''") : std::string(1, *c);
    }
    attach += "' AS source";
    // The export's own pragmas (src/battles/Export.cpp).
    bool ok = Exec(db, "PRAGMA journal_mode=OFF") && Exec(db, "PRAGMA synchronous=OFF") &&
              Exec(db, "PRAGMA locking_mode=EXCLUSIVE") && Exec(db, attach);
    std::vector<std::string> tables;
    std::vector<std::string> schema;
    sqlite3_stmt* st = nullptr;
    if (ok && sqlite3_prepare_v2(db,
                                 "SELECT name, sql FROM source.sqlite_master WHERE type = 'table' "
                                 "ORDER BY rowid",
                                 -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
    }
    sqlite3_finalize(st);
    for (const auto& sql : schema) {
        ok = ok && Exec(db, sql);
    }
    ok = ok && !tables.empty() && Exec(db, "BEGIN IMMEDIATE");
    for (const auto& table : tables) {
        ok = ok &&
             Exec(db, "INSERT INTO main." + table + " SELECT * FROM source." + table + " WHERE 1");
    }
    ok = ok && Exec(db, "COMMIT");
    sqlite3_close(db);
    return ok ? 0 : 1;
}
