// The JSON files a test reads its expectations from rather than writing them again: the content
// sheet's (Game/Content) and the shared cases of a rule the game and the local servers both keep
// (tests/rules), which the servers' Python tests read too.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace test_support {

/// A JSON file, parsed (a missing or malformed file throws, failing the test that reads it).
inline nlohmann::json ReadJsonFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return nlohmann::json::parse(in);
}

/// The rows of a sheet table (tables.json), each an object by column name.
inline nlohmann::json SheetTableRows(const std::filesystem::path& sheet, const std::string& name) {
  const nlohmann::json tables = ReadJsonFile(sheet / "tables.json");
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& table : tables.at("tables")) {
    if (table.at("name") != name) continue;
    for (const auto& row : table.at("rows")) {
      nlohmann::json named = nlohmann::json::object();
      for (size_t i = 0; i < table.at("columns").size(); ++i)
        named[table["columns"][i].at("name").get<std::string>()] = row.at(i);
      rows.push_back(named);
    }
  }
  return rows;
}

}  // namespace test_support
