/*
 * Appends text to log files and passes daily-log lines to the writer the current thread has
 * installed. The trace and T60 logs go through AppendLogLine to AppendLogEntry, which holds a
 * per-path lock from open to close; the daily-log hook is thread-local and needs no lock here.
 */
#include "foundation/trace_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "foundation/paths.h"

namespace {

// Entries are never removed, so the returned reference stays valid after mapMutex is released.
// Callers share a lock only when they spell the path the same way.
std::mutex& fileLock(const std::string& path) {
    static std::mutex mapMutex;
    static std::unordered_map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard guard(mapMutex);
    auto& m = locks[path];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
}

thread_local DailyLogWriter tDailyLog;

}  // namespace

void AppendLogEntry(const std::string& path, std::string_view bytes) {
    // One writer of a file at a time, so two sessions never interleave or fail on a busy file.
    std::lock_guard lock(fileLock(path));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open file \"" + path + "\"");
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close may change errno, so the write's error is saved first.
            int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "Cannot write file \"" + path + "\"");
        }
        // write may take only part of the bytes; the loop goes on with the rest.
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void AppendLogLine(const std::string& path, std::string_view text) {
    std::string line(text);
    line += '\n';
    AppendLogEntry(path, line);
}

void TraceLogWrite(std::string_view text) {
    AppendLogLine(TraceLogFile(), text);
}

void T60AppendLog(std::string_view text) {
    AppendLogLine(T60LogFile(), text);
}

DailyLogWriter SetThreadDailyLogWriter(DailyLogWriter writer) {
    DailyLogWriter previous = std::move(tDailyLog);
    tDailyLog = std::move(writer);
    return previous;
}

void FoundationDailyLog(const std::string& text) {
    if (tDailyLog) {
        tDailyLog(text);
        return;
    }
    std::clog << text << '\n';
}
