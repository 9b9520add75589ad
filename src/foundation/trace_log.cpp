#include "foundation/trace_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <mutex>
#include <system_error>

#include "foundation/paths.h"

namespace {

std::mutex& appendMutex() {
    static std::mutex m;
    return m;
}

thread_local DailyLogWriter tDailyLog;

}  // namespace

void AppendLogLine(const std::string& path, std::string_view text) {
    std::string line(text);
    line += '\n';
    // One writer at a time, so two sessions never interleave or fail on a busy file.
    std::lock_guard lock(appendMutex());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open file \"" + path + "\"");
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "Cannot write file \"" + path + "\"");
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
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
