/*
 * Runs the program's database connections on SQLite files and converts values between Variant and
 * SQLite's storage classes. Statements with values, and all queries, pass through prepare(), which
 * keeps compiled statements per connection; texts without values given to exec() run statement by
 * statement as scripts. Writers to one file first take a turn in a queue shared by the process,
 * then start the transaction, and give the turn back once SQLite reports that no transaction is
 * open. Three tables are shared by all connections: registered functions, under registryMutex, and
 * open-file counts and writer queues, both under openFilesMutex. A new SQL function must be
 * registered before the connection that uses it is opened.
 */
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/db/connection.h"
#include "platform/db/sqlite_busy.h"

namespace db {

namespace {

// SQLite gets the address of this entry as user data, so a new fn put into it takes effect on
// connections already open as well.
struct RegisteredFunction {
    std::string name;
    int argCount;
    ScalarFunction fn;
};

// The static is built at the first call, so a registration made while other files' globals are
// being initialised finds a working mutex.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// Entries are never removed, so their addresses stay valid as SQLite user data.
std::deque<RegisteredFunction>& registry() {
    // A deque, because its push_back leaves existing elements where they are; a vector would move
    // them when it grows.
    static std::deque<RegisteredFunction> r;
    return r;
}

// Finds the type by parts of the declared name, so the order of the tests matters: BIGINT also
// contains INT, and VARCHAR also contains CHAR. "varchar(40)" gives VarChar with size 40;
// "NUMERIC(12,2)" gives Money and leaves the size at 0, as it is read for character types alone.
// The size pointer may be null.
ColumnType typeFromDecl(const char* decl, int* size) {
    if (size) *size = 0;
    if (!decl || !*decl) return ColumnType::Unknown;
    std::string d(decl);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes beyond ASCII can be.
    for (auto& c : d) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    auto has = [&](const char* s) { return d.find(s) != std::string::npos; };
    auto readSize = [&]() {
        auto p = d.find('(');
        // atoi stops at the first character that is no digit: from "40)" it takes 40, and from
        // "MAX)" it takes 0.
        if (p != std::string::npos && size) *size = atoi(d.c_str() + p + 1);
    };
    if (has("BOOL")) return ColumnType::Boolean;
    if (has("SMALLINT") || has("TINYINT") || d == "BIT") return ColumnType::SmallInt;
    if (has("BIGINT")) return ColumnType::BigInt;
    if (has("INT")) return ColumnType::Integer;
    if (has("NUMERIC") || has("DECIMAL") || has("MONEY")) return ColumnType::Money;
    if (has("DATE") || has("TIME")) return ColumnType::DateTime;
    if (has("VARCHAR") || has("NVARCHAR")) {
        readSize();
        return ColumnType::VarChar;
    }
    if (has("CHAR")) {
        readSize();
        return ColumnType::Char;
    }
    if (has("TEXT") || has("CLOB")) return ColumnType::Text;
    if (has("REAL") || has("FLOA") || has("DOUB")) return ColumnType::Float;
    if (has("BLOB")) return ColumnType::Blob;
    return ColumnType::Unknown;
}

// SQLite stores a type with each value, not with the column, so the stored type decides and the
// declared one only refines it to money or a date. A text that does not parse as its declared type
// is returned as text, not lost. Blobs come back as a string of their bytes.
Variant readValue(sqlite3_stmt* st, int col, ColumnType declared) {
    switch (sqlite3_column_type(st, col)) {
        case SQLITE_NULL: return Variant();
        case SQLITE_INTEGER: {
            auto v = static_cast<std::int64_t>(sqlite3_column_int64(st, col));
            // Whole amounts are stored as integers (see bind), so a money column can hold integers
            // and floats side by side; both must come back as Currency.
            if (declared == ColumnType::Money) return Currency::fromInt(v);
            return v;
        }
        case SQLITE_FLOAT: {
            double v = sqlite3_column_double(st, col);
            if (declared == ColumnType::Money) return Currency::fromDouble(v);
            return v;
        }
        default: {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            // The length is asked for after the text, since fetching the text may convert the
            // value and change its byte count. Taking the length from SQLite also keeps zero bytes
            // inside the value.
            std::string s(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
            if (declared == ColumnType::DateTime) {
                if (auto dt = DateTime::parse(s)) return *dt;
            } else if (declared == ColumnType::Money) {
                if (auto c = Currency::parse(s)) return *c;
            }
            return s;
        }
    }
}

// Function arguments carry no declared type, so money arrives here as an integer or a double and a
// date as text.
Variant fromSqliteValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL: return Variant();
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_value_int64(v));
        case SQLITE_FLOAT: return sqlite3_value_double(v);
        default: {
            const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
        }
    }
}

// The one C callback behind all registered functions; the user data tells which to run. A
// std::exception from the function becomes an error of the SQL statement, because it must not
// unwind through SQLite's C code.
void callRegistered(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* f = static_cast<RegisteredFunction*>(sqlite3_user_data(ctx));
    std::vector<Variant> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(fromSqliteValue(argv[i]));
    try {
        Variant r = f->fn(args);
        switch (r.type()) {
            case VariantType::Null: sqlite3_result_null(ctx); break;
            case VariantType::Int: sqlite3_result_int64(ctx, r.toInt()); break;
            case VariantType::Double: sqlite3_result_double(ctx, r.toDouble()); break;
            case VariantType::Currency: {
                Currency c = r.toCurrency();
                // A whole amount goes out as an integer and others as a double: 12 stays 12, and
                // 12.5 becomes the double 12.5.
                if (c.units() % Currency::kScale == 0)
                    sqlite3_result_int64(ctx, c.truncated());
                else
                    sqlite3_result_double(ctx, c.toDouble());
                break;
            }
            default: {
                std::string s = r.toString();
                // SQLITE_TRANSIENT makes SQLite copy the text at once; s is gone when this block
                // ends.
                sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
        }
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// The files this process has open, by canonical path, so that no one removes a database a session
// works in.
std::mutex& openFilesMutex() {
    static std::mutex m;
    return m;
}
// Holds the number of open connections for a file. An entry is erased when its count falls to
// zero, so a missing entry means none.
std::map<std::string, std::size_t>& openFiles() {
    static std::map<std::string, std::size_t> files;
    return files;
}
// The writers of one file in this process, served one at a time in the order they came. SQLite's
// own busy handler sleeps and retries, and with fifty desks saving at once most of them slept
// through the moments the file was free: a transaction waits here instead, for no longer than the
// engine's time-out, and is woken the moment the one before it ends. The busy handler stays for
// other processes on the file.
class WriterQueue {
public:
    // Returns true with the turn held, which the caller must later give up with pass(), or false
    // with nothing held. If A holds the turn while B and then C wait, A's pass() grants it to B,
    // and C moves to the front.
    bool take(std::chrono::milliseconds timeout) {
        std::unique_lock lk(mutex_);
        if (!held_ && waiters_.empty()) {
            held_ = true;
            return true;
        }
        // The entry lives on this thread's stack while the queue keeps a pointer to it, so it must
        // be out of the queue before this function returns: pass() removes it when granting, the
        // time-out branch otherwise.
        Waiter me;
        waiters_.push_back(&me);
        // One fixed deadline, so that spurious wake-ups do not lengthen the wait; the steady clock
        // ignores changes of the system time.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!me.granted) {
            // A grant can arrive just as the time runs out. It is then kept, since pass() has
            // already handed the turn over and a writer leaving here would block the file for
            // those behind it.
            if (me.wake.wait_until(lk, deadline) == std::cv_status::timeout && !me.granted) {
                waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &me));
                return false;
            }
        }
        return true;
    }
    // The turn goes straight to the next writer, so that none who came later can overtake it.
    void pass() {
        std::lock_guard lk(mutex_);
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        Waiter* next = waiters_.front();
        waiters_.pop_front();
        next->granted = true;
        // Notified while the mutex is still held: once it is free, the waiter may return and
        // destroy the condition variable on its stack.
        next->wake.notify_one();
    }
    // Counts those still queued, not the writer that holds the turn.
    std::size_t waiting() const {
        std::lock_guard lk(mutex_);
        return waiters_.size();
    }

private:
    // A condition variable for each waiter lets pass() wake exactly the one whose turn it is.
    struct Waiter {
        std::condition_variable wake;
        bool granted = false;
    };
    mutable std::mutex mutex_;
    // Stays true while a turn is handed from one writer to the next; it becomes false only when
    // nobody is waiting.
    bool held_ = false;
    std::deque<Waiter*> waiters_;
};

// By canonical path, under openFilesMutex; a queue lives as long as a connection holds it.
std::map<std::string, std::shared_ptr<WriterQueue>>& writerQueues() {
    static std::map<std::string, std::shared_ptr<WriterQueue>> queues;
    return queues;
}

// Makes different spellings of a path, such as one through ".." or a symbolic link, share one key.
// The weak form also accepts a file that does not exist yet; if resolving fails, the path is used
// as given.
std::string openFileKey(const std::string& path) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::string& path, const SqliteOptions& options) {
        int flags = options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        if (options.create && !options.readOnly) flags |= SQLITE_OPEN_CREATE;
        // Without SQLite's own mutex, a connection and its statements must be used by one thread
        // at a time.
        flags |= SQLITE_OPEN_NOMUTEX;
        int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and has to be
            // closed. Without a handle the text comes from the result code.
            std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            fail("Cannot open database file: " + msg);
        }
        sqlite3_busy_timeout(db_, options.busyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
        try {
            if (!options.readOnly) {
                execPlain("PRAGMA journal_mode=WAL");
                // A killed server loses nothing under NORMAL (a commit's frames are in the WAL before it
                // returns), but a power cut could take the last commits with it: a voucher already
                // printed and handed over. FULL syncs the WAL at every commit, a fraction of a
                // millisecond against a check-in's one.
                execPlain("PRAGMA synchronous=FULL");
            }
            execPlain("PRAGMA foreign_keys=ON");
        } catch (...) {
            // The destructor does not run when a constructor throws, so the handle is closed here.
            // openKey_ is still empty, so close() leaves the open-file count alone.
            close();
            throw;
        }
        writable_ = !options.readOnly;
        busyTimeoutMs_ = options.busyTimeoutMs;
        openKey_ = openFileKey(path);
        {
            std::lock_guard files(openFilesMutex());
            ++openFiles()[openKey_];
            if (writable_) {
                // The first writable connection to a file creates its queue and later ones share
                // it. A read-only connection keeps writers_ null and so does not queue.
                auto& queue = writerQueues()[openKey_];
                if (!queue) queue = std::make_shared<WriterQueue>();
                writers_ = queue;
            }
        }
        std::lock_guard lock(registryMutex());
        for (auto& f : registry())
            sqlite3_create_function_v2(db_, f.name.c_str(), f.argCount, SQLITE_UTF8, &f, callRegistered, nullptr,
                                       nullptr, nullptr);
    }

    ~SqliteConnection() override { close(); }

    Engine engine() const override { return Engine::File; }
    bool isOpen() const override { return db_ != nullptr; }

    // May be called again, as the destructor does: each step finds nothing left to do. The
    // statements are finalized first so that the handle can really close, and closing it rolls
    // back a transaction still open.
    void close() override {
        for (auto& e : cache_) sqlite3_finalize(e.second);
        cache_.clear();
        lru_.clear();
        if (db_) {
            keepStatistics();
            sqlite3_close_v2(db_);
        }
        db_ = nullptr;
        inTx_ = false;
        // Must follow the reset of db_: with a null handle endTurn() gives the turn back even if
        // the connection was closed inside a transaction.
        endTurn();
        writers_.reset();
        if (!openKey_.empty()) {
            std::lock_guard files(openFilesMutex());
            if (auto it = openFiles().find(openKey_); it != openFiles().end() && --it->second == 0) {
                openFiles().erase(it);
                writerQueues().erase(openKey_);
            }
            // An empty key marks the file as already counted off, so a second close does not lower
            // the count again.
            openKey_.clear();
        }
    }

    std::int64_t exec(std::string_view sql, std::span<const Variant> params) override {
        ensureOpen();
        // A statement outside a transaction is a transaction of its own, and queues as one; a
        // script that ended a transaction of its own gives the turn back too.
        struct TurnBack {
            SqliteConnection* c;
            ~TurnBack() { c->endTurn(); }
        } back{this};
        // The SQL is not examined, so a read run through exec() queues too. exec("BEGIN") takes
        // the turn and keeps it, because TurnBack finds a transaction open; the later
        // exec("COMMIT") finds turn_ set, does not queue again, and releases it.
        if (writers_ && !turn_ && sqlite3_get_autocommit(db_)) takeTurn();
        if (params.empty()) return execScript(sql);
        sqlite3_stmt* st = prepare(sql, params);
        int rc;
        // Rows are thrown away, but the statement has to be stepped to its end to finish its work.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) failStep(st);
        sqlite3_reset(st);
        // Texts are bound without a copy, so the kept statement must let go of them before the
        // caller's params disappear.
        sqlite3_clear_bindings(st);
        return sqlite3_changes64(db_);
    }

    // Takes no writer turn, so readers do not wait in the queue. All rows are read into memory
    // before it returns, which frees the statement for its next use; a result without rows still
    // has its columns.
    Recordset query(std::string_view sql, std::span<const Variant> params) override {
        ensureOpen();
        sqlite3_stmt* st = prepare(sql, params);
        // A kept statement is compiled again at its first step when a table changed since: its columns
        // are read after that step.
        int rc = sqlite3_step(st);
        int n = sqlite3_column_count(st);
        std::vector<ColumnInfo> cols(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            cols[i].name = sqlite3_column_name(st, i);
            cols[i].type = typeFromDecl(sqlite3_column_decltype(st, i), &cols[i].size);
        }
        std::vector<std::vector<Variant>> rows;
        bool typed = false;
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
            std::vector<Variant> row;
            row.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) row.push_back(readValue(st, i, cols[i].type));
            if (!typed) {
                // Expressions carry no declared type: report what the first row holds.
                for (int i = 0; i < n; ++i) {
                    // A declared type stands. A null in the first row leaves the column Unknown,
                    // whatever later rows hold.
                    if (cols[i].type != ColumnType::Unknown) continue;
                    switch (sqlite3_column_type(st, i)) {
                        case SQLITE_INTEGER: cols[i].type = ColumnType::BigInt; break;
                        case SQLITE_FLOAT: cols[i].type = ColumnType::Float; break;
                        case SQLITE_TEXT: cols[i].type = ColumnType::Text; break;
                        case SQLITE_BLOB: cols[i].type = ColumnType::Blob; break;
                        default: break;
                    }
                }
                typed = true;
            }
            rows.push_back(std::move(row));
        }
        // An error after some rows discards them: the caller gets the exception, not part of a
        // result.
        if (rc != SQLITE_DONE) failStep(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return Recordset(std::move(cols), std::move(rows));
    }

    void begin() override {
        ensureOpen();
        if (writers_ && !turn_) takeTurn();
        beginWithTurn();
    }
    // The given wait limits the queue alone. After that, BEGIN IMMEDIATE may still wait for
    // another process up to the busy time-out, and its failure is thrown. False means that no
    // transaction was begun; the busy hook is not called.
    bool tryBegin(std::chrono::milliseconds wait) override {
        ensureOpen();
        if (writers_ && !turn_) {
            if (!writers_->take(wait)) return false;
            turn_ = true;
        }
        beginWithTurn();
        return true;
    }
    void commit() override {
        // If this throws, the lines below do not run and the connection keeps its turn; rollback()
        // then ends the transaction and frees it.
        execPlain("COMMIT");
        inTx_ = false;
        endTurn();
    }
    void rollback() override {
        inTx_ = false;
        // SQLite rolls back by itself after some errors, and a ROLLBACK without a transaction
        // would fail. Asking first makes this callable in either case.
        if (db_ && !sqlite3_get_autocommit(db_)) {
            try {
                execPlain("ROLLBACK");
            } catch (...) {
                endTurn();
                throw;
            }
        }
        endTurn();
    }
    // Asks the engine, so a BEGIN sent through exec() counts, and a transaction the engine ended
    // itself does not.
    bool inTransaction() const override { return db_ && !sqlite3_get_autocommit(db_); }

    std::vector<std::string> tables() override {
        // In LIKE a bare underscore matches any character, so it is escaped; otherwise a table
        // named "sqlitedata" would be left out with the internal ones.
        Recordset rs = query(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "ORDER BY name",
            {});
        std::vector<std::string> out;
        for (auto& r : rs.rows()) out.push_back(r[0].toString());
        return out;
    }

    std::vector<ColumnInfo> columns(std::string_view table) override {
        Variant t{std::string(table)};
        Recordset rs = query("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?) ORDER BY cid",
                             std::span<const Variant>(&t, 1));
        std::vector<ColumnInfo> out;
        for (auto& r : rs.rows()) {
            ColumnInfo c;
            c.name = r[0].toString();
            std::string decl = r[1].toString();
            c.type = typeFromDecl(decl.c_str(), &c.size);
            c.nullable = r[2].toInt() == 0;
            // This is the default as SQL source text, so a text default keeps its quotes; no
            // default gives an empty string.
            c.defaultValue = r[3].toString();
            out.push_back(std::move(c));
        }
        return out;
    }

    void setOnBusy(std::function<void(const WritersBusy&)> hook) { onBusy_ = std::move(hook); }

private:
    static constexpr std::size_t kCacheSize = 64;

    void ensureOpen() {
        if (!db_) fail("Connection is closed");
    }

    // IMMEDIATE takes the write lock at the start, so a transaction that reads first cannot fail
    // later when it turns to writing. On an error the turn goes back unless a transaction is open:
    // a second begin() inside one fails but leaves the first its turn.
    void beginWithTurn() {
        try {
            execPlain("BEGIN IMMEDIATE");
        } catch (...) {
            endTurn();
            throw;
        }
        inTx_ = true;
    }

    // The planner goes by statistics, which this engine gathers only when asked; without them it
    // takes a key's leading columns for selective and may walk a whole hotel's rows. A closing
    // connection asks for those its queries missed, as the engine advises. It never waits for
    // another writer and never fails the close.
    void keepStatistics() {
        // Inside an open transaction the statistics would be rolled back with it when the handle
        // closes.
        if (!writable_ || !sqlite3_get_autocommit(db_)) return;
        sqlite3_busy_timeout(db_, 0);
        // The limit bounds the rows examined per index, which keeps the close short on large
        // tables. The result is ignored on purpose, as a locked file merely means no new
        // statistics this time.
        sqlite3_exec(db_, "PRAGMA analysis_limit=400; PRAGMA optimize", nullptr, nullptr, nullptr);
    }

    void execPlain(const char* sql) {
        ensureOpen();
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // The message is copied before it is freed; SQLite allocated it, so sqlite3_free must
            // release it.
            std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            fail(msg);
        }
    }

    // A text without values may hold several statements (schema scripts).
    std::int64_t execScript(std::string_view sql) {
        std::int64_t changes = 0;
        const char* p = sql.data();
        const char* end = sql.data() + sql.size();
        // Each statement is compiled after the one before it has run, since it may need a table
        // that one created. An error stops the script, and earlier statements stay done unless a
        // transaction encloses them.
        while (p < end) {
            sqlite3_stmt* st = nullptr;
            const char* tail = nullptr;
            if (sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &st, &tail) != SQLITE_OK)
                fail(sqlite3_errmsg(db_));
            if (!st) break;  // only blanks or comments were left
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE) {
                std::string msg = sqlite3_errmsg(db_);
                sqlite3_finalize(st);
                fail(msg);
            }
            changes += sqlite3_changes64(db_);
            sqlite3_finalize(st);
            p = tail;
        }
        return changes;
    }

    // Returns a statement with its values bound, ready to step. The cache owns it: the caller
    // resets it and clears its bindings, but must not finalize it.
    sqlite3_stmt* prepare(std::string_view sql, std::span<const Variant> params) {
        std::string key(sql);
        sqlite3_stmt* st = nullptr;
        auto it = cache_.find(key);
        if (it != cache_.end()) {
            st = it->second;
            lru_.remove(key);
            lru_.push_front(key);
        } else {
            const char* tail = nullptr;
            if (sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                   &tail) != SQLITE_OK)
                fail(sqlite3_errmsg(db_));
            if (!st) fail("Empty statement");
            // The rest after the first statement may hold only blanks and semicolons: "DELETE FROM
            // t WHERE id = ?; " passes, but a second statement or a trailing comment is refused
            // rather than silently skipped.
            for (const char* t = tail; t && *t; ++t) {
                if (*t != ' ' && *t != '\t' && *t != '\r' && *t != '\n' && *t != ';') {
                    sqlite3_finalize(st);
                    fail("Only one statement may be run with bound values");
                }
            }
            // Makes room before adding, so no more than kCacheSize statements are kept; the one
            // unused for longest is finalized.
            if (cache_.size() >= kCacheSize) {
                auto victim = lru_.back();
                lru_.pop_back();
                sqlite3_finalize(cache_[victim]);
                cache_.erase(victim);
            }
            cache_.emplace(key, st);
            lru_.push_front(key);
        }
        int expected = sqlite3_bind_parameter_count(st);
        if (expected != static_cast<int>(params.size())) {
            fail("Statement expects " + std::to_string(expected) + " values, " + std::to_string(params.size()) +
                 " given");
        }
        // SQLite numbers parameters from 1, the span from 0.
        for (int i = 0; i < expected; ++i) bind(st, i + 1, params[static_cast<std::size_t>(i)]);
        return st;
    }

    void bind(sqlite3_stmt* st, int idx, const Variant& v) {
        int rc = SQLITE_OK;
        switch (v.type()) {
            case VariantType::Null: rc = sqlite3_bind_null(st, idx); break;
            case VariantType::Int: rc = sqlite3_bind_int64(st, idx, v.toInt()); break;
            case VariantType::Double: rc = sqlite3_bind_double(st, idx, v.toDouble()); break;
            case VariantType::Currency: {
                Currency c = v.toCurrency();
                rc = c.units() % Currency::kScale == 0 ? sqlite3_bind_int64(st, idx, c.truncated())
                                                       : sqlite3_bind_double(st, idx, c.toDouble());
                break;
            }
            case VariantType::Text: {
                const std::string* s = v.textPtr();
                // SQLITE_STATIC saves a copy: the text belongs to the caller's params, which
                // outlive the run.
                rc = sqlite3_bind_text(st, idx, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
                break;
            }
            case VariantType::DateTime: {
                std::string s = v.toString();
                // This text is a local built for the call, so SQLite has to copy it.
                rc = sqlite3_bind_text(st, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
                break;
            }
        }
        if (rc != SQLITE_OK) fail(sqlite3_errmsg(db_));
    }

    [[noreturn]] void failStep(sqlite3_stmt* st) {
        // Read first, since the calls below may replace the connection's message.
        std::string msg = sqlite3_errmsg(db_);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        fail(msg);
    }

    // A writer that waited out the time-out hears what the engine's busy handler would have said,
    // unless the session tells its user first.
    void takeTurn() {
        if (!writers_->take(std::chrono::milliseconds(busyTimeoutMs_))) {
            const WritersBusy busy(sqlite3_errstr(SQLITE_BUSY));
            // Set by hand because WritersBusy is thrown here directly and not through fail().
            lastError_ = busy.what();
            if (onBusy_) onBusy_(busy);
            throw busy;
        }
        turn_ = true;
    }
    // A COMMIT that failed leaves the transaction open, and with it the turn.
    void endTurn() {
        // Harmless without a turn, so callers need not check first.
        if (!turn_ || (db_ && !sqlite3_get_autocommit(db_))) return;
        turn_ = false;
        writers_->pass();
    }

    sqlite3* db_ = nullptr;
    // In milliseconds, and applied twice: with 5000, a begin() may wait 5 seconds in the queue and
    // then up to 5 more for another process.
    int busyTimeoutMs_ = 0;
    std::function<void(const WritersBusy&)> onBusy_;
    // Null for a read-only connection and after close().
    std::shared_ptr<WriterQueue> writers_;
    bool turn_ = false;  // this connection's transaction holds the file's writer turn
    bool inTx_ = false;
    bool writable_ = false;
    std::string openKey_;  // this file in the process's open files, while open
    // Keyed by the exact SQL text. lru_ holds the same keys, the latest used first, and the two
    // must change together.
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
    std::list<std::string> lru_;
};

}  // namespace

std::size_t openSqliteConnections(const std::string& path) {
    const std::string key = openFileKey(path);
    std::lock_guard files(openFilesMutex());
    auto it = openFiles().find(key);
    return it == openFiles().end() ? 0 : it->second;
}

std::size_t sqliteWritersWaiting(const std::string& path) {
    const std::string key = openFileKey(path);
    std::shared_ptr<WriterQueue> queue;
    {
        std::lock_guard files(openFilesMutex());
        auto it = writerQueues().find(key);
        if (it == writerQueues().end()) return 0;
        // The copied pointer keeps the queue alive if its last connection closes meanwhile, and
        // lets openFilesMutex go before the queue's own mutex is taken.
        queue = it->second;
    }
    return queue->waiting();
}

std::unique_ptr<Connection> openSqlite(const std::string& path, const SqliteOptions& options) {
    return std::make_unique<SqliteConnection>(path, options);
}

void onSqliteWritersBusy(Connection& conn, std::function<void(const WritersBusy&)> hook) {
    if (auto* sqlite = dynamic_cast<SqliteConnection*>(&conn)) sqlite->setOnBusy(std::move(hook));
}

void registerSqliteFunction(const std::string& name, int argCount, ScalarFunction fn) {
    std::lock_guard lock(registryMutex());
    for (auto& f : registry()) {
        // Names are compared without regard to case, as SQLite does, and the same name with
        // another argument count is a separate function.
        if (f.argCount == argCount && strcasecmp(f.name.c_str(), name.c_str()) == 0) {
            f.fn = std::move(fn);
            return;
        }
    }
    registry().push_back({name, argCount, std::move(fn)});
}

}  // namespace db
