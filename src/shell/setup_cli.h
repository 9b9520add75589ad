#pragma once

// The server program's set-up commands: what an administrator does from a shell, or a script, instead
// of the connection wizard. Each command does its work and ends the program; the server is not started.
//
//     --add-source NAME [--replace]   a data source of files/Database.ini (refused when it exists)
//     --change-source NAME            the options given, the rest kept (refused when it is missing);
//                                     a running server ends the sessions on it at their next action
//     --list-sources                  the data sources, never a password
//     --set-maintenance-code          the connection wizard's code, [Defaults] of VireltanWeb.ini
//     --set-default-admin-password    the other built-in secrets of [Defaults]: the administrator
//     --set-builtin-admin-password    password of new and demo databases, the one a hotel's built-in
//     --set-connection-password       administrator starts with, the default connection password
//     --guest-ledgers NAME            the guests whose ledger differs from what they owe (guest_ledgers.h);
//                                     with --settle each difference is booked on the guest's ledger
//
// Passwords and the code come from standard input, never from the command line, where any user of
// the machine could read them. Database.ini is changed through a copy put in place by one rename, so
// a refusal or a failure leaves it as it was. Refusals are one line on the error stream and a non-zero
// status: 1 for what the command was asked to do, 2 for an unknown option or a missing value.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSetupIo {
    std::istream& In;
    std::ostream& Out;
    std::ostream& Err;
    // Standard input is a terminal: secrets are asked for with a prompt, twice, and not echoed.
    bool Terminal = false;
};

// Runs the set-up command among the program's arguments (without the program's name) and gives the
// program's exit status; nothing when they name no command and the server is to start.
// defaultStartFolder: the start folder when --start-folder is not given.
std::optional<int> RunSetupCommand(const std::vector<std::string>& args, const std::string& defaultStartFolder,
                                   TSetupIo io);

// The text of --help: the server's options and the set-up commands.
std::string SetupHelpText();

// The shortest maintenance code the set-up command accepts.
inline constexpr std::size_t kMinMaintenanceCodeLength = 8;
