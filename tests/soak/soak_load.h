#pragma once

// The load of the soak and crash tests: many sessions of one hotel doing what a front office does all day
// over the server's HTTP protocol, with random pauses, until the time is up or they are told to stop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace soak {

struct LoadOptions {
    std::string host = "127.0.0.1";
    int port = 0;
    int sessions = 50;
    std::chrono::seconds duration{30};
    std::string user = "Admin";
    std::string password;  // of the sample company's administrator
    unsigned seed = 1;
    // How long one request and its polls may take before the server counts as hung.
    std::chrono::seconds patience{30};
    // Longest random pause between two operations of a session.
    std::chrono::milliseconds maxPause{200};
    // Between the starts of two sessions: a morning's desks arrive one after another, not at one instant.
    std::chrono::milliseconds ramp{0};
};

struct OperationFigures {
    std::int64_t done = 0;    // ended as the clerk wanted
    std::int64_t failed = 0;  // refused or failed with a message the clerk saw
    // Of those done, how many left a receipt or invoice the server was too busy to print in time (the
    // clerk is told where to print it again).
    std::int64_t lateReceipts = 0;
    double p99Ms = 0;
};

struct LoadReport {
    std::map<std::string, OperationFigures> operations;  // by operation name ("check-in", "voucher", ...)
    double seconds = 0;
    std::int64_t lostConnections = 0;  // requests that got no answer (the server was killed)
    // Faults: HTTP errors, hangs, error boxes that tell of a failure inside the server, a form that did
    // not open; each with the operation it broke and what was seen.
    std::int64_t errors = 0;
    std::vector<std::string> errorSamples;         // the first few, for the report
    std::map<std::string, std::int64_t> refusals;  // the messages operations failed with, and how often
    double operationsPerSecond() const;
};

// Runs the load against a server already listening; returns early when `stop` becomes true.
LoadReport runLoad(const LoadOptions& options, const std::atomic<bool>* stop = nullptr);

// The report as the programs print it: operations/s and, per operation, done, failed, late receipts
// and p99.
std::string formatReport(const LoadReport& report);

}  // namespace soak
