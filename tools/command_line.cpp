/*
 * Runs a tool's CLI11 parser and turns each way parsing can end into an exit status to return, or
 * into nothing when the tool should go on. Help and version text is written to standard output and
 * checked through to its close.
 */
#include "tools/command_line.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/checked_write.h"

namespace {

constexpr int kUsageError = 2;

int PrintAndExit(const CLI::App& app, const std::string& text, int cannotWriteStatus) {
  int error = WriteAll(STDOUT_FILENO, text);
  // Standard output stays closed after this, so the caller must exit without printing more to it.
  if (error == 0) error = CloseStandardOutput();
  if (error == 0) return 0;
  ReportCannotWrite(app.get_name(), "standard output", error);
  return cannotWriteStatus;
}

}  // namespace

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv, int cannotWriteStatus) {
  app.set_version_flag("--version", app.get_name() + " " VARDOK_VERSION,
                       "Print the name and version and exit");
  // CallForHelp and CallForVersion derive from ParseError, so their handlers must come first, or
  // --help would end as a usage error.
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::CallForHelp&) {
    return PrintAndExit(app, app.help(), cannotWriteStatus);
  } catch (const CLI::CallForVersion& version) {
    return PrintAndExit(app, std::string(version.what()) + "\n", cannotWriteStatus);
  } catch (const CLI::ParseError& error) {
    // CLI11 checks the required arguments before it complains of unknown ones; an unknown
    // option is the likelier mistake, so it is named first.
    if (const std::vector<std::string> unknown = app.remaining(); !unknown.empty())
      return ReportUsageError(app, CLI::ExtrasError(unknown).what());
    return ReportUsageError(app, error.what());
  }
}

int ReportUsageError(const CLI::App& app, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n%s", app.get_name().c_str(), line.c_str(), app.help().c_str());
  return kUsageError;
}
