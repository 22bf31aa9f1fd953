#pragma once
// The core of geodata-info: reads one geodata file into a grid of its own and presents what the
// viewer would do with it, as text, JSON or a CSV of the stored blocks.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "geodata/reader.h"

struct GeodataInfo {
  static constexpr std::size_t kKeptMessages = 1000;

  std::string file;  // name without directory
  std::string
      error;  // "Cannot open file ...": not opened, or (signature ok) a read failed part-way
  ReadSummary summary;
  std::string labelFile;  // lblFileName and lblCoords as the window would show them
  std::string labelCoords;
  std::vector<std::string> messages;  // the first kKeptMessages, in order
  std::unique_ptr<GeodataState> state = std::make_unique<GeodataState>();
};

GeodataInfo InspectGeodata(std::span<const std::byte> bytes, std::string_view path);
GeodataInfo InspectGeodataFile(const std::string& path);

// 0: read without message; 1: read with messages; 2: not opened, or wrong signature.
int InfoExitStatus(const GeodataInfo& info);

std::string InfoText(const GeodataInfo& info);
nlohmann::json InfoJson(const GeodataInfo& info);
// index,x_index,y_index,X,Y,Height,WaterLevel,BlockType for every block the file stored.
std::string BlocksCsv(const GeodataInfo& info);
