/*
 * Keeps one process-wide log handler behind a mutex. logLine copies it under the lock and calls
 * the copy after releasing it, so a handler may itself log or replace the handler without
 * deadlock.
 */
#include "platform/report/log.h"

#include <iostream>
#include <mutex>
#include <string>

#include "platform/report/errors.h"

namespace report {

namespace {

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

LogHandler& handler() {
    static LogHandler h = [](std::string_view line) { std::cerr << "report: " << line << '\n'; };
    return h;
}

}  // namespace

void setLogger(LogHandler h) {
    std::lock_guard lock(logMutex());
    handler() = std::move(h);
}

void logLine(std::string_view line) {
    LogHandler h;
    {
        std::lock_guard lock(logMutex());
        h = handler();
    }
    if (!h) return;
    try {
        h(line);
    } catch (...) {
        // A failing log must never stop a print.
    }
}

// The base is initialised before the members, so the message reads fileName before it is moved
// from.
LoadError::LoadError(std::string fileName, std::string reason)
    : Error(std::string(kEnglish) + " " + fileName), fileName_(std::move(fileName)), reason_(std::move(reason)) {}

}  // namespace report
