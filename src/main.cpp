// The server program: serves the front office to the browsers until it is stopped (SIGINT,
// SIGTERM) or an administrator ends the program from the page.
//
//     VireltanWeb [--start-folder DIR] [--port N] [--host ADDRESS] [--form-catalogue] [--list-rows N]
//                 [--page-silence-ms N]
//
// The start folder holds VireltanWeb.ini, the browser client "web/", the pictures "Imgs/" and the
// files folder "files/"; it defaults to the program's own folder. The port comes from the INI file
// ([Port] HTTP, 8085); --port replaces it for this run (0: any free port), and --host the address
// it listens on ([Port] Address, 0.0.0.0). TLS is on when [TLS] Certificate and Key name PEM files;
// one without the other, or a file that cannot be used, ends the program with the file named.
// --form-catalogue offers administrators a window that opens every form on its own (the browser
// layout test uses it); it is never on otherwise. --list-rows holds a list screen to N rows in
// place of 2,000, so that a browser test reaches a long list's end without thousands of rows.
// --page-silence-ms counts a page gone once nothing came from it (no request, no socket) for N
// milliseconds in place of two minutes, so that a test of a closed browser does not wait minutes.
//
// The set-up commands (data sources, the maintenance code; --help lists them) do their work and
// end the program without starting the server: shell/setup_cli.h.

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/program_parts.h"
#include "foundation/paths.h"
#include "platform/report/log.h"
#include "platform/web/catalogue.h"
#include "platform/web/dataset.h"
#include "session/server_module.h"
#include "shell/server_start.h"
#include "shell/setup_cli.h"

namespace {

void logLine(std::string_view line) {
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stdout);
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--start-folder DIR] [--port N] [--host ADDRESS] [--form-catalogue] [--list-rows N]\n"
                 "       [--page-silence-ms N]\n"
                 "       %s --help  (the set-up commands: data sources, the maintenance code)\n",
                 program, program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string startFolder = StartFolder();
    if (std::optional<int> status = RunSetupCommand(std::vector<std::string>(argv + 1, argv + argc), startFolder,
                                                    {std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1}))
        return *status;
    std::optional<int> port;
    std::optional<std::string> host;
    std::optional<std::chrono::milliseconds> pageSilence;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        std::optional<std::string> v;
        if (arg == "--start-folder" && (v = value())) {
            startFolder = *v;
        } else if (arg == "--port" && (v = value())) {
            try {
                port = std::stoi(*v);
            } catch (const std::exception&) {
                return usage(argv[0]);
            }
        } else if (arg == "--host" && (v = value())) {
            host = *v;
        } else if (arg == "--form-catalogue") {
            web::setCatalogueEnabled(true);
        } else if (arg == "--page-silence-ms" && (v = value())) {
            try {
                const long ms = std::stol(*v);
                if (ms < 1) return usage(argv[0]);
                pageSilence = std::chrono::milliseconds(ms);
            } catch (const std::exception&) {
                return usage(argv[0]);
            }
        } else if (arg == "--list-rows" && (v = value())) {
            try {
                const int rows = std::stoi(*v);
                if (rows < 1) return usage(argv[0]);
                web::setListRowLimit(static_cast<std::size_t>(rows));
            } catch (const std::exception&) {
                return usage(argv[0]);
            }
        } else {
            return usage(argv[0]);
        }
    }

    // Every browser holds a socket and every session its database files: the soft limit on open
    // files (often 1,024) would turn clerks away long before the machine runs short.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // The signals are taken by one thread only, so that they end the wait below cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // The report engine's notes (skipped layout parts, unknown names) belong with the server's.
    report::setLogger([](std::string_view line) { logLine("report: " + std::string(line)); });
    RegisterProgramParts();

    try {
        std::error_code ec;
        std::filesystem::path start = std::filesystem::absolute(startFolder, ec);
        if (ec || !std::filesystem::is_directory(start)) {
            std::fprintf(stderr, "VireltanWeb: the start folder %s does not exist\n", startFolder.c_str());
            return 1;
        }
        for (const std::string& warning : StartServerModule(start.string())) logLine(warning);
        web::ServerOptions options = MainServerOptions(logLine);
        if (host) options.host = *host;
        if (port) options.port = *port;
        if (pageSilence) options.pageSilence = *pageSilence;

        web::Server server(options);
        const int bound = server.start();
        // Scripts read the port right after "listening on ".
        logLine(std::string(kApplicationTitle) + ": " + UniServerModule().Title + " listening on " +
                std::to_string(bound) + (server.secure() ? " (HTTPS" : " (HTTP") + ", start folder " +
                UniServerModule().StartPath + ")");

        std::thread signalWaiter([&server, &signals] {
            int sig = 0;
            sigwait(&signals, &sig);
            logLine(std::string("VireltanWeb: stopping on ") + strsignal(sig));
            server.requestStop();
        });
        // Only the signal stops the server: a page's End Program ends that page's session.
        server.wait();
        signalWaiter.join();
        logLine("VireltanWeb: stopped");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VireltanWeb: %s\n", e.what());
        return 1;
    }
}
