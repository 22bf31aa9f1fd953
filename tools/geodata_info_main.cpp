// geodata-info [--json | --blocks] FILE...: what the viewer would read from geodata files.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/checked_write.h"
#include "tools/command_line.h"
#include "tools/geodata_info.h"
#include "world/file_identity.h"

namespace {

constexpr int kCannotWrite = 3;

// Gives main the status to return at once, leaving any remaining files unread.
int CannotWrite(int error) {
  ReportCannotWrite("geodata-info", "standard output", error);
  return kCannotWrite;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("What the viewer would read from geodata files.", "geodata-info");
  app.footer(
      "Exit status:\n"
      "  0  every file ok and drawn (see geodata-map)\n"
      "  1  some file not ok or not drawn\n"
      "  2  no file readable, or a usage error\n"
      "  3  the output could not be written\n");
  std::vector<std::string> files;
  bool json = false;
  bool blocks = false;
  CLI::Option* jsonFlag =
      app.add_flag("--json", json, "One compact JSON object per file (JSON Lines)");
  app.add_flag("--blocks", blocks, "One CSV row per stored block")->excludes(jsonFlag);
  app.add_option("FILE", files, "Geodata files")->required()->type_name("");
  if (const std::optional<int> done = ParseCommandLine(app, argc, argv, kCannotWrite)) return *done;
  // A file given twice, under any name, is one file: it is not its own duplicate.
  files = OnePathPerFile(std::move(files));

  // The count is taken after repeated paths are dropped, so one file named twice gets a CSV
  // without the `file` column.
  InfoPrinter printer(json     ? InfoFormat::Json
                      : blocks ? InfoFormat::Blocks
                               : InfoFormat::Text,
                      files.size());
  for (const std::string& file : files) {
    // Made anew for each file and freed at the end of the round, so one grid is held at a time.
    const GeodataInfo info = InspectGeodataFile(file);
    // An unreadable file is named on stderr but does not end the loop; its entry still counts in
    // the final status.
    if (InfoExitStatus(info) == 2) std::fprintf(stderr, "%s\n", InfoErrorLine(info).c_str());
    if (const int error = WriteAll(STDOUT_FILENO, printer.Add(info, file))) {
      return CannotWrite(error);
    }
  }
  // Must run before the exit status is taken, since it places the entries. For the CSV it adds no
  // output.
  if (const int error = WriteAll(STDOUT_FILENO, printer.Finish())) return CannotWrite(error);
  // Closing can bring up a write error that the earlier writes did not show.
  if (const int error = CloseStandardOutput()) return CannotWrite(error);
  return CatalogueExitStatus(printer.Entries());
}
