#pragma once
// geodata-map --tiles OUTDIR: the map as a folder a browser opens, brought up to date rather
// than redrawn. A manifest in the folder records the options, each file read (its identity and
// what reading it told), the squares with terrain (a hash of their blocks) and the tiles written;
// a later run reads only the files whose identity changed and rewrites only the tiles under
// squares whose blocks changed, came or went, and their parents in every level.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

inline constexpr char kManifestName[] = "vardok-map.json";

// Draws or brings up to date the folder outDir from the files at paths (listErrors: folders that
// could not be listed). Returns the exit status, geodata-map's.
int WriteTileFolder(const CLI::App& app, const std::vector<std::string>& paths,
                    const std::vector<std::string>& listErrors, const std::string& outDir,
                    bool force);
