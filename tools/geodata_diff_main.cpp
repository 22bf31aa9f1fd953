// geodata-diff OLD NEW [--json | --blocks]: what changed between two versions of a geodata file,
// or of a world's folder, square by square.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/checked_write.h"
#include "tools/command_line.h"
#include "tools/every_core.h"
#include "tools/geodata_diff.h"

namespace {

constexpr const char* kTool = "geodata-diff";

constexpr const char* kFooter =
    "OLD and NEW are both geodata files or both folders (their *.dat files). The files of two\n"
    "folders are paired by square: each sits at its header's region numbers, or a broken one at\n"
    "the numbers of its name, and of files with the same numbers the one geodata-map draws is\n"
    "compared. A flat block is compared by its height and water level, a complex or multilayer\n"
    "block by its type word and bytes. Files of equal bytes are the same without being parsed.\n"
    "Each square is same, changed, added, removed or unreadable (a side's file is unreadable or\n"
    "has a wrong signature).\n"
    "Prints a line per square that is not the same, then the total; --json prints one object\n"
    "per square (region, change, old, new, old_status, new_status, blocks, rise, drop, box),\n"
    "then {\"total\": ...}; --blocks a CSV row per changed block.\n"
    "\n"
    "Exit status:\n"
    "  0  no difference\n"
    "  1  some difference\n"
    "  2  a usage error, or a side that cannot be listed or read at all\n"
    "  3  the output could not be written\n";

enum class Format { Lines, Json, Blocks };

// The output of squares compared ahead of the one written next is kept up to this size.
constexpr std::size_t kMaxWaitingOutput = std::size_t{16} << 20;

// Reports the failed write and hands back the status for main to return, so a write error replaces
// the same or different result.
int CannotWrite(int error) {
  ReportCannotWrite(kTool, "standard output", error);
  return kDiffCannotWrite;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("What changed between two versions of geodata files, square by square.", kTool);
  app.footer(kFooter);
  std::string oldInput, newInput;
  bool json = false, blocks = false;
  app.add_option("OLD", oldInput, "The older file or folder")->required()->type_name("");
  app.add_option("NEW", newInput, "The newer file or folder")->required()->type_name("");
  CLI::Option* jsonFlag =
      app.add_flag("--json", json, "One compact JSON object per square, then the total");
  app.add_flag("--blocks", blocks, "One CSV row per changed block")->excludes(jsonFlag);
  if (const std::optional<int> done = ParseCommandLine(app, argc, argv, kDiffCannotWrite))
    return *done;
  // The two flags exclude each other on the command line, so the order of these tests decides
  // nothing.
  const Format format = json ? Format::Json : blocks ? Format::Blocks : Format::Lines;

  std::string usageError;
  const std::optional<DiffSides> sides = ListSides(kTool, oldInput, newInput, usageError);
  // ListSides gives none in two cases. A filled usageError marks the wrong kind of input and is
  // reported here; an unlistable folder has already been named on stderr, so the next line just
  // returns.
  if (!usageError.empty()) return ReportUsageError(app, usageError);
  if (!sides) return kDiffTrouble;
  const std::optional<std::vector<SquarePair>> pairs = PairSides(kTool, *sides);
  if (!pairs) return kDiffTrouble;

  // Each square's output is made on the thread that compares it and written in square order.
  std::vector<SquareDiff> diffs(pairs->size());
  // Both vectors get their full size before the threads start, so each square writes to its own
  // slot and no slot moves.
  std::vector<std::string> outputs(pairs->size());
  DiffTotal total;
  // The CSV header goes out before any square is compared. If that fails, the square count below
  // becomes 0, the comparing is skipped and the error is returned at the end.
  int writeError = format == Format::Blocks ? WriteAll(STDOUT_FILENO, kBlocksCsvHeader) : 0;
  {
    Progress progress("compare", pairs->size());
    ForEachInOrder<DiffWorkspace>(
        writeError == 0 ? pairs->size() : 0, progress, kMaxWaitingOutput,
        [&](std::size_t i, DiffWorkspace& workspace) {
          std::string& out = outputs[i];
          // Stays empty for the other two formats, so DiffSquare then gets no function to call per
          // block.
          BlockVisitor rows;
          const std::string label = SquareLabel((*pairs)[i].region);
          if (format == Format::Blocks)
            rows = [&](const BlockDiff& block) { out += BlockCsvRow(label, block); };
          diffs[i] = DiffSquare((*pairs)[i], workspace, rows);
          if (format == Format::Json) out = DiffJson(diffs[i]) + "\n";
          if (format == Format::Lines && diffs[i].change != SquareChange::Same)
            out = DiffLine(diffs[i]) + "\n";
          // The size counts towards kMaxWaitingOutput while the text waits for its turn.
          return out.size();
        },
        [&](std::size_t i) {
          // Counted in the ordered step, beside the write, and not in the callback above, which
          // runs on several threads. Squares that print no line are counted too.
          total.Add(diffs[i]);
          writeError = WriteAll(STDOUT_FILENO, outputs[i]);
          // Swapping with a temporary frees the memory. Clearing would keep the capacity, and the
          // written text of a large world would pile up.
          std::string().swap(outputs[i]);
          return writeError == 0;
        });
  }
  // The CSV gets no total, so its rows stay uniform.
  if (writeError == 0 && format == Format::Lines)
    writeError = WriteAll(STDOUT_FILENO, TotalLine(total) + "\n");
  if (writeError == 0 && format == Format::Json)
    writeError = WriteAll(STDOUT_FILENO, TotalJson(total) + "\n");
  if (writeError == 0) writeError = CloseStandardOutput();
  if (writeError != 0) return CannotWrite(writeError);
  // Gives 0 when squares equals same, which also holds for an empty list of pairs (0 and 0). With
  // 4 squares of which 1 is the same it gives 1.
  return total.ExitStatus();
}
