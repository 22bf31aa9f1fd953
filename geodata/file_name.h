#pragma once
// Which files are geodata files by their names: those ending in ".dat" in any case, as a world
// copied from a system that upper-cases names has them.

#include <string_view>

// Whether name ends in suffix, ASCII letters compared in any case.
bool EndsWithAnyCase(std::string_view name, std::string_view suffix);

// Whether a file name (not a path) is a geodata file's.
bool IsGeodataFileName(std::string_view name);
