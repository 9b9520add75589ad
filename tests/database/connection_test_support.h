#pragma once

// Helpers of the connection and creation tests: a recording stand-in for the browser user, the test
// server's name as a data source gives it, and server databases removed with the test.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "database/kzv_connection.h"
#include "foundation/boxes.h"

namespace kzvtest {

class RecordingSink : public MessageSink {
public:
    void showError(const MessageBoxRequest& box) override { boxes.push_back(box); }
    void showInfo(const MessageBoxRequest& box) override { boxes.push_back(box); }
    bool ask(const MessageBoxRequest& box) override {
        boxes.push_back(box);
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto& b : boxes) out.push_back(b.text);
        return out;
    }

    std::vector<MessageBoxRequest> boxes;
    std::deque<bool> answers;
};

class WithSink {
public:
    WithSink() : guard_(sink) {}
    RecordingSink sink;

private:
    ScopedMessageSink guard_;
};

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// "host:port" of the test server (PGHOST may be a socket folder).
inline std::string testServerName() {
    std::string port = env("PGPORT");
    return port.empty() ? env("PGHOST") : env("PGHOST") + ":" + port;
}

inline std::string uniqueDatabaseName() {
    static std::atomic<int> counter{0};
    return "vw_kzv_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// Drops the named server database when the test ends, whatever happened.
class DropDatabaseAtEnd {
public:
    explicit DropDatabaseAtEnd(std::string name) : name_(std::move(name)) {}
    ~DropDatabaseAtEnd() {
        if (auto server =
                TKZVAdoConnection::GetSQLADOConnection(testServerName(), env("PGUSER"), "", "postgres", false)) {
            try {
                server->Connection()->exec("DROP DATABASE IF EXISTS \"" + name_ + "\"");
            } catch (...) {
            }
        }
    }
    DropDatabaseAtEnd(const DropDatabaseAtEnd&) = delete;
    DropDatabaseAtEnd& operator=(const DropDatabaseAtEnd&) = delete;

private:
    std::string name_;
};

}  // namespace kzvtest
