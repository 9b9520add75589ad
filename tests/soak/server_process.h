#pragma once

// The server program run as a hotel runs it: a start folder of its own with the sample company database
// on one engine, started, killed with SIGKILL and started again on the same data.

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace soak {

class ServerProcess {
public:
    // engine "sqlite" or "postgres"; the program is found in VW_SERVER or next to the test build.
    explicit ServerProcess(std::string engine);
    ~ServerProcess();  // stops the server and removes the folder and the database
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits until it listens; `more` goes on the program's command line (--page-silence-ms 3000).
    void start(const std::vector<std::string>& more = {});
    void kill();  // SIGKILL, and waits for the process to be gone
    // SIGTERM, and waits up to 30 s; false when the server had to be killed instead.
    bool stop();
    bool running() const;
    int port() const;
    // The running server's process id, for what /proc tells of it; -1 when none runs.
    int pid() const;
    // The sample company's administrator and password, for logging in.
    std::string user() const;
    std::string password() const;
    // The start folder; its files/ holds the change journal (VireltanH.LOG).
    std::string startFolder() const;
    // A connection of the test's own to the company database.
    std::unique_ptr<db::Connection> connect() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace soak
