/*
 * Recognises geodata files by comparing a name's tail with ".dat", both sides lowered.
 */
#include "geodata/file_name.h"

#include <algorithm>

namespace {

// ASCII only, whatever the locale.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EndsWithAnyCase(std::string_view name, std::string_view suffix) {
  // The length is checked first, since a shorter name would put the start iterator before its
  // beginning.
  return name.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

bool IsGeodataFileName(std::string_view name) {
  return EndsWithAnyCase(name, ".dat");
}
