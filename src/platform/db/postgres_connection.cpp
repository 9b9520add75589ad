/*
 * Implements the Connection interface on top of libpq. Statements pass through run(), which sends
 * a text without values directly and hands one with values to the private exec(), where repeated
 * texts become prepared statements. Results come back in text form, and query() turns them into
 * Variants by column type before the libpq result is freed. The prepared statements, the order of
 * their use and the transaction flag belong to one object and one server session, and change
 * together as statements run.
 */
#include <libpq-fe.h>

#include <cctype>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/db/connection.h"

namespace db {

namespace {

// Type ids of the server's built-in types.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042,
              kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700, kBytea = 17;

// A type not listed becomes Unknown, and readValue() then passes its value on as text.
ColumnType typeFromOid(Oid oid) {
    switch (oid) {
        case kBool: return ColumnType::Boolean;
        case kInt2: return ColumnType::SmallInt;
        case kInt4: return ColumnType::Integer;
        case kInt8: return ColumnType::BigInt;
        case kFloat4:
        case kFloat8: return ColumnType::Float;
        case kNumeric: return ColumnType::Money;
        case kBpchar: return ColumnType::Char;
        case kVarchar: return ColumnType::VarChar;
        case kText: return ColumnType::Text;
        case kDate:
        case kTimestamp:
        case kTimestamptz: return ColumnType::DateTime;
        case kBytea: return ColumnType::Blob;
        default: return ColumnType::Unknown;
    }
}

// Serves columns(), where information_schema gives a type by name and not by Oid.
ColumnType typeFromName(const std::string& t) {
    if (t == "smallint") return ColumnType::SmallInt;
    if (t == "integer") return ColumnType::Integer;
    if (t == "bigint") return ColumnType::BigInt;
    if (t == "numeric" || t == "money") return ColumnType::Money;
    if (t == "real" || t == "double precision") return ColumnType::Float;
    if (t == "character varying") return ColumnType::VarChar;
    if (t == "character") return ColumnType::Char;
    if (t == "text") return ColumnType::Text;
    if (t == "boolean") return ColumnType::Boolean;
    if (t == "bytea") return ColumnType::Blob;
    // The prefix test covers the forms with and without time zone, such as "timestamp without time
    // zone".
    if (t.rfind("timestamp", 0) == 0 || t == "date") return ColumnType::DateTime;
    return ColumnType::Unknown;
}

// Values arrive as text because run() and exec() ask for result format 0 or use PQexec. libpq ends
// each value with a zero byte, so the number parsers may read p directly. SQL NULL becomes an
// empty Variant, whatever the column type.
Variant readValue(const PGresult* res, int row, int col, ColumnType type) {
    if (PQgetisnull(res, row, col)) return Variant();
    const char* p = PQgetvalue(res, row, col);
    std::string_view s(p, static_cast<std::size_t>(PQgetlength(res, row, col)));
    switch (type) {
        case ColumnType::SmallInt:
        case ColumnType::Integer:
        case ColumnType::BigInt: return static_cast<std::int64_t>(std::strtoll(p, nullptr, 10));
        case ColumnType::Boolean: return static_cast<std::int64_t>(s == "t" ? 1 : 0);
        case ColumnType::Float: return std::strtod(p, nullptr);
        case ColumnType::Money: {
            // A numeric that Currency does not accept is still returned as a number, though only
            // with the precision of a double.
            if (auto c = Currency::parse(s)) return *c;
            return std::strtod(p, nullptr);
        }
        case ColumnType::DateTime: {
            // Text that does not parse as a date and time is kept as the server wrote it.
            if (auto d = DateTime::parse(s)) return *d;
            return std::string(s);
        }
        default: return std::string(s);
    }
}

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Replaces libpq's default processor, which prints server notices to stderr.
void ignoreNotice(void*, const char*) {}

// Owns one libpq connection, made in the constructor and never replaced, so the names in prepared_
// always refer to the session in conn_.
class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const PostgresParams& p) {
        std::vector<const char*> keys, values;
        // An empty setting is left out so that libpq applies its own default. The arrays hold bare
        // pointers into p and timeout, which must outlive the connect call.
        auto add = [&](const char* k, const std::string& v) {
            if (!v.empty()) {
                keys.push_back(k);
                values.push_back(v.c_str());
            }
        };
        std::string timeout = std::to_string(p.connectTimeoutSeconds);
        add("host", p.host);
        add("port", p.port);
        add("user", p.user);
        add("password", p.password);
        add("dbname", p.database);
        add("application_name", p.applicationName);
        add("connect_timeout", timeout);
        keys.push_back("client_encoding");
        values.push_back("UTF8");
        // libpq finds the end of both arrays by a null keyword.
        keys.push_back(nullptr);
        values.push_back(nullptr);
        // The final 0 keeps libpq from expanding the database name as a whole connection string.
        conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied before PQfinish. A connection
            // that failed must be finished as well, and only running out of memory gives a null
            // one.
            std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
            if (conn_) PQfinish(conn_);
            conn_ = nullptr;
            fail(msg);
        }
        PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
    }

    ~PostgresConnection() override { close(); }

    Engine engine() const override { return Engine::Server; }
    bool isOpen() const override { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

    // May be called repeatedly; the destructor calls it again. Since conn_ is not set again
    // afterwards, run() refuses every later statement.
    void close() override {
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
    }

    std::int64_t exec(std::string_view sql, std::span<const Variant> params) override {
        Result r = run(sql, params);
        // The count comes as text, "3" after an update of three rows, and is empty for commands
        // that have none, such as CREATE TABLE, which gives 0.
        const char* n = PQcmdTuples(r.get());
        return n && *n ? std::strtoll(n, nullptr, 10) : 0;
    }

    Recordset query(std::string_view sql, std::span<const Variant> params) override {
        Result r = run(sql, params);
        int nc = PQnfields(r.get()), nr = PQntuples(r.get());
        std::vector<ColumnInfo> cols(static_cast<std::size_t>(nc));
        for (int i = 0; i < nc; ++i) {
            cols[i].name = PQfname(r.get(), i);
            cols[i].type = typeFromOid(PQftype(r.get(), i));
            // For these two types the modifier is the declared length plus 4: VARCHAR(40) reports
            // 44, giving 40. Without a declared length it is -1 and size stays 0.
            int mod = PQfmod(r.get(), i);
            if ((cols[i].type == ColumnType::VarChar || cols[i].type == ColumnType::Char) && mod > 4)
                cols[i].size = mod - 4;
        }
        std::vector<std::vector<Variant>> rows(static_cast<std::size_t>(nr));
        for (int row = 0; row < nr; ++row) {
            auto& out = rows[static_cast<std::size_t>(row)];
            out.reserve(static_cast<std::size_t>(nc));
            for (int c = 0; c < nc; ++c) out.push_back(readValue(r.get(), row, c, cols[c].type));
        }
        return Recordset(std::move(cols), std::move(rows));
    }

    void begin() override {
        run("BEGIN", {});
        // Set only after BEGIN has gone through, so a failed begin() leaves nothing for rollback()
        // to undo.
        inTx_ = true;
    }
    void commit() override {
        // Cleared before the statement runs, so if COMMIT fails a following rollback() does
        // nothing.
        inTx_ = false;
        run("COMMIT", {});
    }
    void rollback() override {
        // Callers may roll back without knowing whether a transaction is open.
        if (!inTx_) return;
        inTx_ = false;
        run("ROLLBACK", {});
    }
    bool inTransaction() const override { return inTx_; }

    std::vector<std::string> tables() override {
        Recordset rs = query(
            "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
            "AND table_type = 'BASE TABLE' ORDER BY table_name",
            {});
        std::vector<std::string> out;
        for (auto& r : rs.rows()) out.push_back(r[0].toString());
        return out;
    }

    // The lowered name is bound as a value and compared exactly. A table that does not exist gives
    // an empty list, not an error.
    std::vector<ColumnInfo> columns(std::string_view table) override {
        // Unquoted names are folded to lower case when a table is created.
        std::string lower(table);
        for (auto& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        Variant t{lower};
        Recordset rs = query(
            "SELECT column_name, data_type, character_maximum_length, is_nullable, column_default "
            "FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ? "
            "ORDER BY ordinal_position",
            std::span<const Variant>(&t, 1));
        std::vector<ColumnInfo> out;
        for (auto& r : rs.rows()) {
            ColumnInfo c;
            c.name = r[0].toString();
            c.type = typeFromName(r[1].toString());
            c.size = static_cast<int>(r[2].toInt());
            c.nullable = r[3].toString() == "YES";
            c.defaultValue = r[4].toString();
            out.push_back(std::move(c));
        }
        return out;
    }

private:
    // A text with values is planned by the server each time it runs unless it is prepared, and
    // planning costs the server about as much as running the desk's statements. Texts seen a second
    // time on this connection are prepared and kept, the least recently used given up past the bound;
    // a text seen once (a list of ids written out) is not worth the extra round trip.
    static constexpr std::size_t kPreparedBound = 256;
    // seen_ keeps no order of use, so at this size it is emptied whole. A text forgotten that way
    // merely needs one more plain run before it is prepared.
    static constexpr std::size_t kSeenBound = 4096;

    // The iterator points at this statement's key in uses_. List iterators survive splices and
    // changes to other elements, so it stays valid until forget() erases it.
    struct Prepared {
        std::string name;
        std::list<std::string>::iterator use;
    };

    // The value types are part of the key because a prepared statement fixes them: the same text
    // with an Int and then a Double needs two statements. One Int and one Text value give the
    // text, a zero byte and "20,0,".
    static std::string cacheKey(const std::string& text, const std::vector<Oid>& types) {
        std::string key = text;
        key.push_back('\0');
        for (Oid t : types) key += std::to_string(t) + ',';
        return key;
    }

    // With the same text and types, the first run is sent plainly and noted in seen_, the second
    // prepares and executes, and later ones find the statement in prepared_. Errors are returned
    // inside the Result, and run() reports them.
    Result exec(const std::string& text, const std::vector<Oid>& types, const std::vector<const char*>& values) {
        const int n = static_cast<int>(values.size());
        auto once = [&] {
            return Result(PQexecParams(conn_, text.c_str(), n, types.data(), values.data(), nullptr, nullptr, 0));
        };
        // A spoilt transaction fails every statement: nothing is prepared or given up in it.
        if (PQtransactionStatus(conn_) == PQTRANS_INERROR) return once();
        const std::string key = cacheKey(text, types);
        if (auto it = prepared_.find(key); it != prepared_.end()) {
            // Moves the key to the front without copying it, which leaves the stored iterator
            // valid.
            uses_.splice(uses_.begin(), uses_, it->second.use);
            Result r(PQexecPrepared(conn_, it->second.name.c_str(), n, values.data(), nullptr, nullptr, 0));
            if (r && (PQresultStatus(r.get()) == PGRES_COMMAND_OK || PQresultStatus(r.get()) == PGRES_TUPLES_OK))
                return r;
            // A kept plan can fail where a fresh one would not (a column's type changed since): the text
            // is planned afresh from now on, at once outside a transaction; inside one the failure has
            // already spoilt it, and the caller hears of it.
            forget(it);
            // Only an outdated plan is worth a second try; any other error would come again. The
            // key usually remains in seen_, so the next run prepares the text under a new name.
            if (inTx_ || !planOutdated(r.get())) return r;
            return once();
        }
        // Only texts worth keeping were kept, so only a text not kept yet is looked at.
        if (!worthKeeping(text)) return once();
        if (!seen_.contains(key)) {
            if (seen_.size() >= kSeenBound) seen_.clear();
            seen_.insert(key);
            return once();
        }
        // The back of uses_ is the key used longest ago. Making room first keeps the server at no
        // more than the bound in kept statements.
        if (prepared_.size() >= kPreparedBound) forget(prepared_.find(uses_.back()));
        // The counter only rises, so a new name cannot clash with one whose DEALLOCATE was not
        // sent.
        std::string name = "vw" + std::to_string(++lastName_);
        Result made(PQprepare(conn_, name.c_str(), text.c_str(), n, types.data()));
        // Nothing is recorded when preparing fails, a syntax error for instance, and the failed
        // result takes the place of the statement's own.
        if (!made || PQresultStatus(made.get()) != PGRES_COMMAND_OK) return made;
        // The key goes in first because the Prepared entry stores the iterator to it.
        uses_.push_front(key);
        prepared_.emplace(key, Prepared{name, uses_.begin()});
        return Result(PQexecPrepared(conn_, name.c_str(), n, values.data(), nullptr, nullptr, 0));
    }

    // A kept "SELECT *" would fail once a table gains a column; such texts are planned each time. A
    // star is a column list after "SELECT", "DISTINCT", "RETURNING", a comma or a table's name and
    // dot; "COUNT(*)" and a product ("Cost * Qty") are none, and the overlap checks that multiply are
    // among the texts most worth keeping.
    static bool worthKeeping(const std::string& text) {
        // One column star is enough to rule a text out. Quoted literals are not recognised, so a
        // star inside one is judged by the same rule.
        for (std::size_t p = text.find('*'); p != std::string::npos; p = text.find('*', p + 1))
            if (columnStar(text, p)) return false;
        return true;
    }

    // Looks backwards from the star. In "select  *" the two blanks are skipped and the word before
    // them, raised to upper case, matches SELECT. In "COUNT(*)" the parenthesis is no word
    // character, so the word is empty and the answer is false.
    static bool columnStar(const std::string& text, std::size_t star) {
        std::size_t end = star;
        while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
        if (end == 0) return true;
        const char before = text[end - 1];
        if (before == ',' || before == '.') return true;
        std::size_t begin = end;
        while (begin > 0 && (std::isalnum(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '_'))
            --begin;
        std::string word = text.substr(begin, end - begin);
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return word == "SELECT" || word == "DISTINCT" || word == "ALL" || word == "RETURNING";
    }

    // The result's type or a value's type no longer fits the kept plan.
    static bool planOutdated(const PGresult* r) {
        // Errors raised by libpq itself, such as a lost connection, carry no state, and the
        // statement is then not sent again.
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        if (!state) return false;
        for (const char* s : {"0A000", "22P02", "42804", "42883"})
            if (std::strcmp(state, s) == 0) return true;
        return false;
    }

    // Drops a statement on the server and in both containers. The end iterator is accepted, and a
    // failed DEALLOCATE is ignored.
    void forget(std::unordered_map<std::string, Prepared>::iterator it) {
        if (it == prepared_.end()) return;
        // A spoilt transaction refuses even this; the name is then never used again.
        if (PQtransactionStatus(conn_) != PQTRANS_INERROR)
            PQclear(PQexec(conn_, ("DEALLOCATE " + it->second.name).c_str()));
        // The list entry goes first, since its iterator is stored in the map entry erased next.
        uses_.erase(it->second.use);
        prepared_.erase(it);
    }

    // The one way to the server for all public methods. Whatever comes back is either a successful
    // result or an error raised through fail() with the server's message.
    Result run(std::string_view sql, std::span<const Variant> params) {
        if (!conn_) fail("Connection is closed");
        PGresult* raw;
        // This path bypasses the prepared statements and leaves any ? in the text untouched. With
        // several statements, PQexec returns the result of the last one.
        if (params.empty()) {
            // Without values a text may hold several statements (schema scripts).
            std::string text(sql);
            raw = PQexec(conn_, text.c_str());
        } else {
            std::string text = numberPlaceholders(sql);
            // Holds the text of the values while libpq reads it. It is sized up front because
            // growing it would move the strings and leave the pointers in values dangling.
            std::vector<std::string> storage(params.size());
            std::vector<const char*> values(params.size());
            std::vector<Oid> types(params.size());
            for (std::size_t i = 0; i < params.size(); ++i) {
                const Variant& v = params[i];
                switch (v.type()) {
                    // Type 0 lets the server infer the type from the context, so a Text value can
                    // also fill a date or number column.
                    case VariantType::Null: types[i] = 0; break;
                    case VariantType::Int: types[i] = kInt8; break;
                    case VariantType::Double: types[i] = kFloat8; break;
                    case VariantType::Currency: types[i] = kNumeric; break;
                    case VariantType::Text: types[i] = 0; break;
                    case VariantType::DateTime: types[i] = kTimestamp; break;
                }
                if (v.isNull()) {
                    // A null pointer is how libpq is told of SQL NULL; an empty string would be a
                    // real value.
                    values[i] = nullptr;
                } else {
                    storage[i] = v.toString();
                    values[i] = storage[i].c_str();
                }
            }
            raw = exec(text, types, values).release();
        }
        Result r(raw);
        // libpq returns no result at all when memory runs out or the statement could not be sent,
        // and that counts as a fatal error. An empty text is accepted.
        auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
            std::string msg = r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_);
            if (msg.empty()) msg = PQerrorMessage(conn_);
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
            fail(msg);
        }
        return r;
    }

    // Kept in step with uses_: each key here appears there exactly once.
    std::unordered_map<std::string, Prepared> prepared_;
    std::list<std::string> uses_;  // keys of prepared_, most recent first
    // Keys stay here after being prepared, so a statement given up for room is prepared again at
    // its next run, unless the set was emptied meanwhile.
    std::unordered_set<std::string> seen_;
    std::uint64_t lastName_ = 0;
    PGconn* conn_ = nullptr;
    // Follows begin(), commit() and rollback() only; a BEGIN sent as plain text through exec()
    // does not set it.
    bool inTx_ = false;
};

}  // namespace

// Connects before returning, so the call can block on the network.
std::unique_ptr<Connection> openPostgres(const PostgresParams& params) {
    return std::make_unique<PostgresConnection>(params);
}

}  // namespace db
