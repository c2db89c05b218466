/*
 * Keeps the tables that tie renderers, GI systems, atlases and terrain chunks together, and merges
 * or removes whole scenes in them. The tables refer to each other by position: a renderer names
 * its system, a system names a run of renderers and an atlas, and atlases and terrains name their
 * first system. AppendScene and RemoveScene therefore have to rewrite these indices whenever
 * entries move. Each scene owns one contiguous run of systems, recorded in m_SceneRanges. Lookups
 * by instance ID go through m_RendererLookup, a sorted index that must be rebuilt after
 * m_Renderers changes.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Logging/Log.h"

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemRenderer),
      m_Systems(kMemRenderer),
      m_Probesets(kMemRenderer),
      m_SystemAtlases(kMemRenderer),
      m_TerrainChunks(kMemRenderer),
      m_SceneRanges(kMemRenderer),
      m_RendererLookup(kMemRenderer) {}

// The stable sort keeps equal IDs in table order and unique keeps the first, so a duplicate ID
// resolves to its earliest entry. IDs 7, 3, 7 sort to (3, 1), (7, 0), (7, 2), and the last pair is
// dropped.
void EnlightenSceneMapping::RebuildRendererLookup() {
  m_RendererLookup.clear();
  for (size_t i = 0; i < m_Renderers.size(); ++i)
    m_RendererLookup.push_back(LookupEntry{m_Renderers[i].renderer.GetInstanceID(), int32_t(i)});
  std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                   [](const LookupEntry& a, const LookupEntry& b) { return a.instanceID < b.instanceID; });
  LookupEntry* end =
      std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                  [](const LookupEntry& a, const LookupEntry& b) { return a.instanceID == b.instanceID; });
  m_RendererLookup.erase(end, m_RendererLookup.end());
}

// A single bad index drops every table, since the other methods follow these indices from one
// table into the next. Sums and products are formed in 64 bits so that large stored values cannot
// wrap and pass. With 4 systems, a 2 by 2 terrain starting at system 2 would end at 6 and fails.
bool EnlightenSceneMapping::ValidateLoadedIndices() {
  const int64_t renderers = int64_t(m_Renderers.size());
  const int64_t systems = int64_t(m_Systems.size());
  const int64_t atlases = int64_t(m_SystemAtlases.size());
  bool ok = true;
  for (const EnlightenRendererInformation& r : m_Renderers) ok &= r.systemId >= 0 && r.systemId < systems;
  for (const EnlightenSystemInformation& s : m_Systems)
    ok &=
        int64_t(s.rendererIndex) + int64_t(s.rendererSize) <= renderers && s.atlasIndex >= 0 && s.atlasIndex < atlases;
  for (const EnlightenSystemAtlasInformation& a : m_SystemAtlases)
    ok &= a.firstSystemId >= 0 && a.firstSystemId < systems;
  for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    ok &= t.firstSystemId >= 0 && t.firstSystemId < systems && t.numChunksInX >= 0 && t.numChunksInY >= 0 &&
          int64_t(t.firstSystemId) + int64_t(t.numChunksInX) * int64_t(t.numChunksInY) <= systems;
  if (ok) return true;
  ErrorString("The global illumination scene mapping refers outside its own tables and is dropped.");
  m_Renderers.clear();
  m_Systems.clear();
  m_Probesets.clear();
  m_SystemAtlases.clear();
  m_TerrainChunks.clear();
  m_SceneRanges.clear();
  return false;
}

// Binary search, valid only while m_RendererLookup matches m_Renderers. The result points into
// m_Renderers, so do not hold it across AppendScene or RemoveScene.
const EnlightenRendererInformation* EnlightenSceneMapping::FindRendererInformation(int32_t id) const {
  const LookupEntry* it = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), id,
                                           [](const LookupEntry& e, int32_t v) { return e.instanceID < v; });
  if (it == m_RendererLookup.end() || it->instanceID != id) return nullptr;
  return &m_Renderers[size_t(it->index)];
}

Hash128 EnlightenSceneMapping::GetInputSystemHashForRenderer(int32_t id) const {
  const EnlightenRendererInformation* info = FindRendererInformation(id);
  if (!info || info->systemId < 0 || size_t(info->systemId) >= m_Systems.size()) return Hash128();
  return m_Systems[size_t(info->systemId)].inputSystemHash;
}

// Gives one hash per system in table order, duplicates included; whatever out held before is
// discarded.
void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const {
  out.clear();
  for (const EnlightenSystemInformation& s : m_Systems) out.push_back(s.radiositySystemHash);
}

// A linear search by input hash, not radiosity hash; the first match wins if several systems share
// one.
int32_t EnlightenSceneMapping::FindSystemIndex(const Hash128& hash) const {
  for (size_t i = 0; i < m_Systems.size(); ++i)
    if (m_Systems[i].inputSystemHash == hash) return int32_t(i);
  return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystemInformation(const Hash128& hash) const {
  const int32_t index = FindSystemIndex(hash);
  return index < 0 ? nullptr : &m_Systems[size_t(index)];
}

// Accepts null, so FindAtlasInformation can pass on a failed system search unchecked.
const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetAtlasInformation(
    const EnlightenSystemInformation* system) const {
  if (!system || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size()) return nullptr;
  return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindAtlasInformation(const Hash128& hash) const {
  return GetAtlasInformation(FindSystemInformation(hash));
}

// Returns the start of the system's run in m_Renderers. Read no further than
// GetSystemRendererCount entries, because the next system's renderers may follow directly.
const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemRenderers(int32_t systemIndex) const {
  if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size()) return nullptr;
  const uint32_t first = m_Systems[size_t(systemIndex)].rendererIndex;
  return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

int32_t EnlightenSceneMapping::GetSystemRendererCount(int32_t systemIndex) const {
  if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size()) return 0;
  return int32_t(m_Systems[size_t(systemIndex)].rendererSize);
}

// A terrain is recognised by the first renderer of its first system. Each output pointer may be
// null, and none is written when the result is false.
bool EnlightenSceneMapping::FindTerrainChunks(int32_t id, int32_t* firstSystem, int32_t* chunksX,
                                              int32_t* chunksY) const {
  for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks) {
    const EnlightenRendererInformation* first = GetSystemRenderers(t.firstSystemId);
    if (!first || first->renderer.GetInstanceID() != id) continue;
    if (firstSystem) *firstSystem = t.firstSystemId;
    if (chunksX) *chunksX = t.numChunksInX;
    if (chunksY) *chunksY = t.numChunksInY;
    return true;
  }
  return false;
}

// Chunks are consecutive systems, row by row along x. The rect holds scale x, scale y, offset x
// and offset y. For 4 by 2 chunks, chunk 6 is column 2 of row 1, which gives 0.25, 0.5, 0.5, 0.5.
// The rect is left untouched when nothing matches.
bool EnlightenSceneMapping::GetTerrainChunkUVRect(float rect[4], int32_t id, const Hash128& hash) const {
  for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks) {
    const EnlightenRendererInformation* first = GetSystemRenderers(t.firstSystemId);
    if (!first || first->renderer.GetInstanceID() != id) continue;
    const int32_t x = t.numChunksInX, y = t.numChunksInY;
    if (x <= 0 || y <= 0) continue;  // no chunks: nothing to divide by
    for (int32_t j = 0; j < x * y; ++j) {
      const size_t system = size_t(t.firstSystemId) + size_t(j);
      if (system >= m_Systems.size()) break;
      if (m_Systems[system].inputSystemHash != hash) continue;
      rect[0] = 1.0f / float(x);
      rect[1] = 1.0f / float(y);
      rect[2] = float(j % x) * (1.0f / float(x));
      rect[3] = float(j / x) * (1.0f / float(y));
      return true;
    }
  }
  return false;
}

// Only the input hash of a terrain's first system is compared, so the hash of a later chunk does
// not find the terrain.
bool EnlightenSceneMapping::GetTerrainChunkCounts(int32_t* chunksX, int32_t* chunksY, const Hash128& hash) const {
  for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks) {
    if (t.firstSystemId < 0 || size_t(t.firstSystemId) >= m_Systems.size()) continue;
    if (m_Systems[size_t(t.firstSystemId)].inputSystemHash != hash) continue;
    if (chunksX) *chunksX = t.numChunksInX;
    if (chunksY) *chunksY = t.numChunksInY;
    return true;
  }
  return false;
}

// Takes the renderer's own tiling back out, so that applying the tiling and then the result equals
// applying the stored value alone. With st.x 0.5, st.z 0.25, tiling.x 2 and tiling.z 1, the scale
// is 0.25 and the offset 0.25 - 0.5 * 1 / 2 = 0. A coordinate of 0.5 tiles to 2 and lands on 0.5,
// as 0.5 * 0.5 + 0.25 does.
Vector4f EnlightenSceneMapping::GetDynamicLightmapST(const BaseRenderer* renderer,
                                                     const EnlightenRendererInformation& entry) const {
  const Vector4f& st = entry.dynamicLightmapSTInSystem;
  if (!renderer || !renderer->HasDynamicLightmapTilingOffset()) return st;
  const Vector4f& tiling = renderer->GetRealtimeLightmapScaleOffset();
  // A zero tiling scale has no inverse: keep the stored value rather than divide by zero.
  if (tiling.x == 0.0f || tiling.y == 0.0f) return st;
  return Vector4f(st.x / tiling.x, st.y / tiling.y, st.z - st.x * tiling.z / tiling.x,
                  st.w - st.y * tiling.w / tiling.y);
}

// Assigns all present systems to one scene. An empty table gets no range, so FindSceneRange then
// returns -1.
void EnlightenSceneMapping::SetSingleScene(int32_t sceneHandle) {
  m_SceneRanges.clear();
  if (!m_Systems.empty()) m_SceneRanges.push_back(SceneIndexRange{sceneHandle, 0, int32_t(m_Systems.size())});
}

int32_t EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const {
  for (size_t i = 0; i < m_SceneRanges.size(); ++i)
    if (m_SceneRanges[i].sceneHandle == sceneHandle) return int32_t(i);
  return -1;
}

// The old sizes are taken before anything is pushed, because they are the offsets for the loaded
// indices, which count from 0. With 10 renderers, 4 systems and 2 atlases present, a loaded system
// with rendererIndex 3 and atlasIndex 0 becomes 13 and 2, and a loaded renderer of system 1 moves
// to system 5.
void EnlightenSceneMapping::AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& loaded) {
  const size_t r0 = m_Renderers.size(), s0 = m_Systems.size(), a0 = m_SystemAtlases.size();
  const size_t t0 = m_TerrainChunks.size();
  m_SceneRanges.push_back(SceneIndexRange{sceneHandle, int32_t(s0), int32_t(loaded.m_Systems.size())});
  for (const auto& e : loaded.m_Renderers) m_Renderers.push_back(e);
  for (const auto& e : loaded.m_Systems) m_Systems.push_back(e);
  for (const auto& e : loaded.m_SystemAtlases) m_SystemAtlases.push_back(e);
  for (const auto& e : loaded.m_TerrainChunks) m_TerrainChunks.push_back(e);
  for (size_t i = r0; i < m_Renderers.size(); ++i) m_Renderers[i].systemId += int32_t(s0);
  for (size_t i = s0; i < m_Systems.size(); ++i) {
    m_Systems[i].rendererIndex += uint32_t(r0);
    m_Systems[i].atlasIndex += int32_t(a0);
  }
  for (size_t i = a0; i < m_SystemAtlases.size(); ++i) m_SystemAtlases[i].firstSystemId += int32_t(s0);
  for (size_t i = t0; i < m_TerrainChunks.size(); ++i) m_TerrainChunks[i].firstSystemId += int32_t(s0);
  RebuildRendererLookup();
}

// Relies on the layout AppendScene builds, where a scene's renderers, systems and atlases are each
// one contiguous block. k is a position in m_SceneRanges, not a scene handle; out of range it
// changes nothing.
IndexShift EnlightenSceneMapping::RemoveScene(int32_t k) {
  if (k < 0 || size_t(k) >= m_SceneRanges.size()) return IndexShift();
  const SceneIndexRange range = m_SceneRanges[size_t(k)];
  const bool wasLast = size_t(k) + 1 == m_SceneRanges.size();
  const int32_t first = range.first, n = range.count;
  if (n <= 0 || first < 0 || size_t(first) + size_t(n) > m_Systems.size()) {
    // A range that covers no system of the table: only the range goes.
    m_SceneRanges.erase(m_SceneRanges.begin() + k);
    return IndexShift();
  }
  // The renderer block runs from the first system's start to the last system's end. Both bounds
  // must be read before the erases below, which invalidate this reference.
  const EnlightenSystemInformation& lastSystem = m_Systems[size_t(first + n - 1)];
  const size_t rb = std::min<size_t>(m_Systems[size_t(first)].rendererIndex, m_Renderers.size());
  const size_t re =
      std::clamp<size_t>(size_t(lastSystem.rendererIndex) + lastSystem.rendererSize, rb, m_Renderers.size());
  // Systems need not be in atlas order, so the atlas block is found as the smallest and largest
  // index used, starting from the opposite extremes.
  int32_t smallest = int32_t(m_SystemAtlases.size()), largest = 0;
  for (int32_t i = first; i < first + n; ++i) {
    smallest = std::min(smallest, m_Systems[size_t(i)].atlasIndex);
    largest = std::max(largest, m_Systems[size_t(i)].atlasIndex);
  }
  const size_t ab = size_t(std::clamp(smallest, 0, int32_t(m_SystemAtlases.size())));
  const size_t ae = std::clamp<size_t>(size_t(largest) + 1, ab, m_SystemAtlases.size());

  m_Renderers.erase(m_Renderers.begin() + rb, m_Renderers.begin() + re);
  m_Systems.erase(m_Systems.begin() + first, m_Systems.begin() + first + n);
  m_SceneRanges.erase(m_SceneRanges.begin() + k);
  m_SystemAtlases.erase(m_SystemAtlases.begin() + ab, m_SystemAtlases.begin() + ae);

  // The entries now at rb, first, k and ab onwards belonged to later scenes, so only they shift.
  // If 3 systems, 10 renderers and 2 atlases went, a system with rendererIndex 25 and atlasIndex 6
  // becomes 15 and 4.
  for (size_t i = rb; i < m_Renderers.size(); ++i) m_Renderers[i].systemId -= n;
  for (size_t i = size_t(first); i < m_Systems.size(); ++i) {
    m_Systems[i].rendererIndex -= uint32_t(re - rb);
    m_Systems[i].atlasIndex -= int32_t(ae - ab);
  }
  for (size_t i = size_t(k); i < m_SceneRanges.size(); ++i) m_SceneRanges[i].first -= n;
  for (size_t i = ab; i < m_SystemAtlases.size(); ++i) m_SystemAtlases[i].firstSystemId -= n;
  // Terrain indices still use the old numbering here: those past the removed block shift, those
  // inside it are erased, earlier ones stay. After an erase i does not advance, because the next
  // entry has moved into its place.
  for (size_t i = 0; i < m_TerrainChunks.size();) {
    int32_t& id = m_TerrainChunks[i].firstSystemId;
    if (id >= first + n) {
      id -= n;
    } else if (id >= first) {
      m_TerrainChunks.erase(m_TerrainChunks.begin() + i);
      continue;
    }
    ++i;
  }
  RebuildRendererLookup();
  // With the last scene gone no remaining atlas has moved. Otherwise the result tells from which
  // old atlas index on to shift, and by how much: removing atlases 2 to 4 gives 5 and -3, so old
  // index 5 is now 2.
  if (wasLast) return IndexShift();
  return IndexShift{int32_t(ae), int32_t(ab) - int32_t(ae)};
}
