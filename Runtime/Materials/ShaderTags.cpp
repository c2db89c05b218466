/*
 * Interns tag texts in one process-wide map, where a new text gets the map's current size as its
 * id. Entries are never removed singly, so ids stay dense and stable until CleanupShaderTags; a
 * lookup after that builds a new registry holding just the initial tags. Light modes and render
 * queues are matched against fixed tables and don't touch the map.
 */
#include "Runtime/Materials/ShaderTags.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Runtime/Core/Strings/StringUtility.h"

namespace {

// Makes "Queue" and "QUEUE" one key; the map keeps the spelling registered first.
struct IgnoreCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return CompareIgnoreCase(a.c_str(), b.c_str()) < 0;
  }
};
using TagMap = std::map<std::string, int32_t, IgnoreCaseLess>;
TagMap* g_Tags = nullptr;

// The position is the id and must match ShaderTagId: "QUEUE" is at 7, as kTagQueue. New fixed tags
// belong at the end of both.
const char* const kInitialTags[] = {
    "LIGHTMODE", "SHADOWCASTER",   "SHADOWCOLLECTOR",      "Vertex",          "VertexLM",     "VertexLMRGBM", "true",
    "QUEUE",     "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT"};

TagMap& Tags() {
  if (!g_Tags) InitializeShaderTags();
  return *g_Tags;
}

const char* const kLightModeNames[kLightModeCount] = {"ALWAYS",       "VERTEX",          "VERTEXLM",    "VERTEXLMRGBM",
                                                      "FORWARDBASE",  "FORWARDADD",      "PREPASSBASE", "PREPASSFINAL",
                                                      "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED",    "META"};
// Parallel to kLightModeNames: entries 4 and 5, the forward modes, give group 2.
const int32_t kLightModeGroups[kLightModeCount] = {5, 0, 1, 1, 2, 2, 3, 3, 5, 5, 4, 5};

}  // namespace

void InitializeShaderTags() {
  if (g_Tags) return;
  g_Tags = new TagMap;
  for (const char* tag : kInitialTags) g_Tags->emplace(tag, static_cast<int32_t>(g_Tags->size()));
}

void CleanupShaderTags() {
  delete g_Tags;
  g_Tags = nullptr;
}

int32_t GetShaderTagID(const char* text) {
  TagMap& tags = Tags();
  auto it = tags.find(text);
  if (it != tags.end()) return it->second;
  int32_t id = static_cast<int32_t>(tags.size());
  tags.emplace(text, id);
  return id;
}

// The map is keyed by text, so this walks all entries. The returned text belongs to the map and
// ends with CleanupShaderTags.
const char* GetShaderTagText(int32_t id) {
  for (const auto& entry : Tags()) {
    if (entry.second == id) return entry.first.c_str();
  }
  return "<unknown tag>";
}

const char* GetLightModeName(int32_t mode) { return mode >= 0 && mode < kLightModeCount ? kLightModeNames[mode] : ""; }

int32_t GetLightModeGroup(int32_t mode) { return mode >= 0 && mode < kLightModeCount ? kLightModeGroups[mode] : 5; }

int32_t FindLightMode(const char* text) {
  for (int32_t i = 0; i < kLightModeCount; ++i) {
    if (CompareIgnoreCase(text, kLightModeNames[i]) == 0) return i;
  }
  return -1;
}

bool ParseRenderQueue(const char* text, int32_t& queue) {
  static const struct {
    const char* name;
    int32_t value;
  } kQueues[] = {
      {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const auto& q : kQueues) {
    size_t n = std::strlen(q.name);
    if (upper.size() < n || upper.compare(0, n, q.name) != 0) continue;
    if (upper.size() == n) {
      queue = q.value;
      return true;
    }
    // Upper-casing keeps the length, so the offset can be read from the original text:
    // "Geometry+10" gives 2000 + 10 = 2010, "Transparent-5" gives 2995. With no number after the
    // name, the search goes on and ends in false.
    const char* start = text + n;
    char* end = nullptr;
    errno = 0;
    long offset = std::strtol(start, &end, 10);
    if (end != start) {
      queue = q.value + static_cast<int32_t>(offset);
      return true;
    }
  }
  return false;
}
