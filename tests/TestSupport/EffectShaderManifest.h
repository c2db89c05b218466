#pragma once
// The test-only reader of the built-in effect shaders' manifest (tools/PlayerData/Shaders/
// manifest.txt: "name | file | passes" per line, "#" comments) and of their GLSL program text,
// used to make materials from them until shader assets are read from shader text.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct EffectShaderEntry {
  std::string name;
  std::string file;
  int passes = 0;
};

inline std::string EffectShaderFolder() { return VELTO_EFFECT_SHADER_DIR; }

inline std::string TrimmedCell(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

/// The manifest's entries, in order; empty when it cannot be read.
inline std::vector<EffectShaderEntry> ReadEffectShaderManifest() {
  std::vector<EffectShaderEntry> entries;
  std::ifstream in(EffectShaderFolder() + "/manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (TrimmedCell(line).empty() || TrimmedCell(line)[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(TrimmedCell(cell));
    if (cells.size() != 3) continue;
    entries.push_back(EffectShaderEntry{cells[0], cells[1], std::atoi(cells[2].c_str())});
  }
  return entries;
}

/// A program file's text; empty when it cannot be read.
inline std::string ReadEffectShaderProgram(const EffectShaderEntry& entry) {
  std::ifstream in(EffectShaderFolder() + "/" + entry.file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
