// A thin RAII layer over SQLite for the cache and the export: a connection,
// prepared statements whose values are always bound as parameters, and
// failures as exceptions that carry SQLite's code.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace battles::sqlite {

// A failed SQLite call: what was being done, SQLite's message, and its
// primary result code (SQLITE_BUSY, SQLITE_CORRUPT and so on).
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& what);
    int code() const { return code_; }
    // True when another connection held a lock the call needed.
    bool busy() const;
    // True for a file that is no database or a damaged one.
    bool damaged() const;
    // True when the disk (or a limit on the file's size) is full.
    bool full() const;

private:
    int code_;
};

// The connection is shared by the Database and by every Statement and
// Transaction made on it, and closes when the last of them goes: one that
// outlives the Database (a reader kept past a failure that dropped the
// cache) still works and is finalized before the connection closes.
using Connection = std::shared_ptr<sqlite3>;

class Database {
public:
    // Opens `file` for reading and writing, creating it when `create`.
    // Throws Error.
    Database(const std::string& file, bool create);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs SQL without parameters (schema and pragmas only). Throws Error.
    void exec(const char* sql);
    // How long a statement waits for another connection's lock.
    void setBusyTimeout(int milliseconds);
    sqlite3* handle() const { return db_.get(); }
    const Connection& connection() const { return db_; }
    // Throws Error for `code` when it is not a success.
    void check(int code, const char* doing) const;

private:
    Connection db_;
};

class Statement {
public:
    // Prepares `sql`. Throws Error.
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds parameter `index` (from 1). Texts and blobs are copied.
    Statement& bind(int index, std::int64_t value);
    Statement& bindNull(int index);
    Statement& bindText(int index, std::string_view text);
    Statement& bindBlob(int index, std::string_view bytes);
    // Binds a text without copying it: it must stay where it is until the
    // parameter is bound again or the statement is finalized.
    Statement& bindTextView(int index, std::string_view text);

    // Steps once: true while a row stands, false when done. Throws Error.
    bool step();
    // Runs to the end and makes the statement ready to run again.
    void run();
    // Clears the bindings and makes the statement ready to run again.
    void reset();
    // Runs to the end and makes the statement ready to run again with the
    // same bindings: for a caller that binds every parameter each time.
    void runAgain();

    // The columns of the current row, from 0. A blob's view lasts until the
    // next step or reset.
    std::int64_t columnInt(int column) const;
    std::string_view columnBlob(int column) const;
    bool columnIsNull(int column) const;

    // The statement itself, for a caller that binds values by the million
    // and checks once for all.
    sqlite3_stmt* handle() const { return stmt_; }
    // Throws Error for `code` when it is not a success.
    void check(int code, const char* doing) const;

private:
    Connection db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A transaction that rolls back unless committed. Throws Error.
class Transaction {
public:
    // `immediate` takes the write lock at once, so that a writer waits
    // for another here rather than failing halfway.
    Transaction(Database& db, bool immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection db_;
    bool open_ = true;
};

} // namespace battles::sqlite
