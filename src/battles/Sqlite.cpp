/*
 * Wraps SQLite calls so that a failing result code becomes an Error with its message. A Database
 * opens the connection, and each Statement or Transaction holds a share of it. A Statement is
 * bound, stepped until no row is left, and reset before it is bound again; a Transaction begins
 * when constructed and ends by commit() or by the rollback in its destructor.
 */
#include "Sqlite.h"

#include <mutex>
#include <sqlite3.h>

namespace battles::sqlite {
namespace {

// SQLite counts its memory under one lock by default, which threads that
// each read through their own connection would all queue for.
void ConfigureOnce() {
    // SQLite takes this setting only before it is initialized, so the Database constructor comes
    // here before opening anything; threads arriving together wait for the one call.
    static std::once_flag once;
    std::call_once(once, [] {
        // Fails harmlessly when SQLite was already set up elsewhere.
        (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    });
}

// Runs SQL without parameters on `db`. Throws Error.
void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // Copied before the message is freed; without a message, the code's general text stands
        // in.
        const std::string text = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw Error(rc, text);
    }
}

// The message is that of the connection's latest call, so this must come before any other call on
// it.
void Check(sqlite3* db, int code, const char* doing) {
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) {
        throw Error(code, std::string(doing) + ": " + sqlite3_errmsg(db));
    }
}

} // namespace

// The low byte is the primary code: 517, SQLITE_BUSY_SNAPSHOT, becomes 5, SQLITE_BUSY, which
// busy() recognizes.
Error::Error(int code, const std::string& what) : std::runtime_error(what), code_(code & 0xFF) {}

bool Error::busy() const {
    return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED;
}

bool Error::damaged() const {
    return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB;
}

bool Error::full() const {
    return code_ == SQLITE_FULL;
}

Database::Database(const std::string& file, bool create) {
    ConfigureOnce();
    // NOMUTEX leaves the connection without a lock of its own: it and its statements must not be
    // used by two threads at once.
    const int flags =
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed
        // after that is copied.
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw Error(rc, message);
    }
    // close_v2 as well: should a statement ever be left unfinalized, the
    // connection waits for it instead of staying open for good.
    db_ = Connection(db, [](sqlite3* d) { sqlite3_close_v2(d); });
    sqlite3_extended_result_codes(db, 0);
}

void Database::exec(const char* sql) {
    Exec(db_.get(), sql);
}

void Database::setBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(db_.get(), milliseconds);
}

void Database::check(int code, const char* doing) const {
    Check(db_.get(), code, doing);
}

Statement::Statement(Database& db, const char* sql) : db_(db.connection()) {
    check(sqlite3_prepare_v2(db_.get(), sql, -1, &stmt_, nullptr), "preparing a statement");
}

// Finalized before db_, the connection's last owner perhaps, lets go.
Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::check(int code, const char* doing) const {
    Check(db_.get(), code, doing);
}

// SQLite refuses to bind a statement that has been stepped and not reset since.
Statement& Statement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value), "binding a value");
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_, index), "binding a value");
    return *this;
}

Statement& Statement::bindText(int index, std::string_view text) {
    check(
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        "binding a value");
    return *this;
}

Statement& Statement::bindTextView(int index, std::string_view text) {
    check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8),
          "binding a value");
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    // A zero-length blob still must not be NULL.
    static const char kEmpty = 0;
    // A null data pointer would bind NULL whatever the size, so empty input points at kEmpty with
    // length 0.
    check(sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(),
                              SQLITE_TRANSIENT),
          "binding a value");
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Ends the failed run so that the statement can be used again; the reset reports the same
    // failure, so the message still fits.
    sqlite3_reset(stmt_);
    throw Error(rc, std::string("running a statement: ") + sqlite3_errmsg(db_.get()));
}

void Statement::run() {
    while (step()) {
    }
    // Parameters not bound again before the next run are then NULL.
    reset();
}

void Statement::runAgain() {
    while (step()) {
    }
    sqlite3_reset(stmt_);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::columnInt(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string_view Statement::columnBlob(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL; columnIsNull() tells
    // them apart.
    return data == nullptr ? std::string_view()
                           : std::string_view(static_cast<const char*>(data), size);
}

bool Statement::columnIsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Database& db, bool immediate) : db_(db.connection()) {
    // If this throws, the destructor does not run, so no rollback is tried for a transaction that
    // never began.
    Exec(db_.get(), immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (open_) {
        try {
            Exec(db_.get(), "ROLLBACK");
        } catch (const Error&) {
            // A failed commit may have rolled back already.
        }
    }
}

void Transaction::commit() {
    Exec(db_.get(), "COMMIT");
    // Reached only once COMMIT succeeded; after a failure, such as a busy database, open_ stays
    // true and the destructor rolls back.
    open_ = false;
}

} // namespace battles::sqlite
