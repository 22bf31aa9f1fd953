// geodata-info [--json | --blocks] FILE: what the viewer would read from a geodata file.

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/geodata_info.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (!(argc == 2 || (argc == 3 && (mode == "--json" || mode == "--blocks")))) {
    std::fputs("usage: geodata-info [--json | --blocks] FILE\n", stderr);
    return 2;
  }

  const GeodataInfo info = InspectGeodataFile(argv[argc - 1]);
  const int status = InfoExitStatus(info);
  if (status == 2) {
    const std::string& error = info.error.empty() ? info.messages.at(0) : info.error;
    std::fprintf(stderr, "%s\n", error.c_str());
    if (!info.summary.signatureOk && !info.error.empty()) return status;
  }

  std::string out;
  if (mode == "--json") {
    out = InfoJson(info).dump(2) + "\n";
  } else if (mode == "--blocks") {
    out = BlocksCsv(info);
  } else {
    out = InfoText(info);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}
