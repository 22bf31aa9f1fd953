/*
 * Decides whether a name may be written, and answers with empty text or the reason against it. The
 * extension is tested first, then what the path names, then each input, and the first clash is
 * returned. Files are only looked up with stat, never opened.
 */
#include "tools/output_check.h"

#include <sys/stat.h>

#include <algorithm>

#include "geodata/file_name.h"

namespace {

// ".glb, .ply or .png"
std::string ListOfAlternatives(std::initializer_list<std::string_view> extensions) {
  // With three extensions, left is 2 after the first (comma), 1 after the second (" or ") and 0
  // after the last.
  std::string list;
  std::size_t left = extensions.size();
  for (const std::string_view extension : extensions) {
    list += extension;
    --left;
    if (left > 1) list += ", ";
    if (left == 1) list += " or ";
  }
  return list;
}

}  // namespace

std::string OutputClash(std::string_view what, const std::string& out,
                        std::initializer_list<std::string_view> extensions,
                        const std::vector<std::string>& inputs) {
  const std::string lead(what);
  if (std::none_of(extensions.begin(), extensions.end(),
                   [&](std::string_view extension) { return EndsWithAnyCase(out, extension); })) {
    return lead + " must end in " + ListOfAlternatives(extensions) + ": " + out;
  }
  struct stat outInfo {};
  if (::stat(out.c_str(), &outInfo) != 0) return {};  // not there yet; writing says why it fails
  if (!S_ISREG(outInfo.st_mode)) return lead + " is not a regular file: " + out;
  for (const std::string& input : inputs) {
    struct stat inputInfo {};
    // An input that cannot be looked up is passed over, as it has no identity to compare.
    if (::stat(input.c_str(), &inputInfo) == 0 && inputInfo.st_dev == outInfo.st_dev &&
        inputInfo.st_ino == outInfo.st_ino) {
      return lead + " is the input " + input + " itself: " + out;
    }
  }
  return {};
}
