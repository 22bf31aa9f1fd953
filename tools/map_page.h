#pragma once
// The web page of geodata-map --tiles (tools/map_page/, built into the program) and the copy of
// Debian's Leaflet it runs on.

#include <string>
#include <utility>
#include <vector>

// Each file of the page: its path in the map's folder, its text.
std::vector<std::pair<std::string, std::string>> MapPageFiles();
// Each file of Leaflet the page needs, with its licence: where it is installed, its path in the
// map's folder.
std::vector<std::pair<std::string, std::string>> LeafletFiles();
