#pragma once
// The command-line conventions every tool follows: -h/--help prints the usage on stdout and
// --version the name and version, both exiting 0; a usage error prints one line and the usage on
// stderr and exits 2; "--" ends the options.

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

// Parses argv into app, which is named after the tool. Returns the exit status when the tool is
// done (help, version, usage error; cannotWriteStatus when stdout failed), nothing when it goes on.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv, int cannotWriteStatus);

// Prints "TOOL: LINE" and the usage on stderr; the usage error's exit status.
int ReportUsageError(const CLI::App& app, const std::string& line);
