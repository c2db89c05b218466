// Sections: the jobs; steps; the batch data.

#include "Runtime/Canvas/CanvasBatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace UI {

namespace {

constexpr int32_t kEntriesPerInstruction = CanvasRenderInstruction::kMaxDraws;
constexpr int32_t kInstructionsPerBlock = 1024;
constexpr int32_t kMaxBlocks = 16;
// kCanvasInPlaceInstructions, measured with the canvas batch benchmark (15 cores, 1, 2 and 8
// workers): only the entry stage is shared between workers, and its gain never paid for the
// chain's hand-overs and the writer's cold caches on another core; at 10k and 50k quads the steps
// in place took about 0.6x and 0.9x the time of the chain. Both ways give the same batches and
// bytes.
constexpr float kClipRectTolerance = 0.000001f;
// Cell coordinates are clamped so that a non-finite or huge rectangle cannot overflow them.
constexpr float kMaxCellCoordinate = float(1 << 24);

// The UI property ids, made once on the main thread before any job reads them.
struct UIShaderPropertyNames {
  int32_t mainTex, textureSampleAdd, useClipRect, clipRect;
};
const UIShaderPropertyNames& InitUIShaderPropertyNames() {
  static const UIShaderPropertyNames names{
      FastPropertyName::IdForName("_MainTex"), FastPropertyName::IdForName("_TextureSampleAdd"),
      FastPropertyName::IdForName("_UseClipRect"), FastPropertyName::IdForName("_ClipRect")};
  return names;
}

struct BlockResult {
  int32_t count = 0;
  int64_t vertices = 0;
  int64_t indices = 0;
  MinMaxAABB bounds;
};

}  // namespace

// One generation's temporary state, shared by its stages and the writer.
struct CanvasGenerationJob {
  CanvasBatchData* data = nullptr;
  const CanvasRenderInstruction* instructions = nullptr;
  int32_t instructionCount = 0;
  bool screenSpace = true;
  float bucketSize = 0.1f;
  int32_t rectCellSize = 0;
  float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool linear = false;
  BlockRange blocks[kMaxBlocks] = {};
  BlockResult results[kMaxBlocks];
  int32_t blockCount = 0;
  /// The instructions' material ids that resolved to live objects, sorted (looked up on the
  /// main thread: the instance-id map is not read from workers while the main thread goes on).
  std::vector<int32_t> liveMaterials;
  // Eight slots per instruction, left uninitialised: a block packs its valid entries from its
  // first slot on, so only the slots written are ever touched.
  dynamic_array<CanvasBatchEntry> entries;
  // Filled whole by the sort and by the batch builder, so left uninitialised too.
  dynamic_array<CanvasBatchEntry> sorted;
  dynamic_array<CanvasDrawItem> items;
  int32_t entryCount = 0;
  int32_t itemCount = 0;
  MinMaxAABB bounds;
  JobCompletionToken buildToken;  // stage 4, which the writer waits for
  BufferWriteJobData writeData;
};

namespace {

bool ClipRectsMatch(const float (&a)[4], const float (&b)[4]) {
  for (int i = 0; i < 4; ++i)
    if (std::fabs(a[i] - b[i]) > kClipRectTolerance) return false;
  return true;
}

// Same material, texture and clipping: what one property sheet can draw.
bool SharesDrawState(const CanvasBatchEntry& a, const CanvasBatchEntry& b) {
  if (a.materialId != b.materialId || a.textureId != b.textureId || a.alphaOnlyTexture != b.alphaOnlyTexture ||
      a.clippingEnabled != b.clippingEnabled)
    return false;
  return !a.clippingEnabled || ClipRectsMatch(a.clipRect, b.clipRect);
}

// The cell of a coordinate, given the reciprocal of the cell size. Multiplying by a positive
// factor keeps the order of the coordinates, so a rectangle's lower cell never passes its upper
// one and two overlapping rectangles always share a cell, as the rule needs.
int32_t FloorCell(float value, float inverseCellSize) {
  float cell = value * inverseCellSize;
  if (!(cell >= -kMaxCellCoordinate)) cell = -kMaxCellCoordinate;  // also NaN
  if (cell > kMaxCellCoordinate) cell = kMaxCellCoordinate;
  // floor() of a value within +-2^24: the truncation, one less below zero when it rounded up.
  const int32_t truncated = int32_t(cell);
  return truncated - (cell < float(truncated) ? 1 : 0);
}

// The overlap grid: a dense block of cells over the drawn extent, each listing the rectangles
// registered in it. A rectangle is registered in every cell from floor(min / size) to
// floor(max / size) on each axis, so two rectangles that overlap always share a cell whatever the
// size and the rounding of the division: the depths depend only on which rectangles overlap.
struct DepthGridRecord {
  float minX, minY, maxX, maxY;  // the entry's rectangle, kept here so a cell's walk stays in its records
  const CanvasBatchEntry* entry;
  int32_t depth;  // relative to the grid's base
  int32_t next;   // the cell's previous record, -1 after the last
};

class DepthGrid {
 public:
  /// Cells of `cellSize` covering cell coordinates [i0, i0 + columns) x [j0, j0 + rows).
  DepthGrid(float cellSize, int32_t i0, int32_t j0, int32_t columns, int32_t rows)
      : m_InverseCellSize(1.0f / cellSize),
        m_I0(i0),
        m_J0(j0),
        m_Columns(columns),
        m_Heads(size_t(columns) * size_t(rows), -1) {}

  /// Room for the records of `visits` cell visits (and as many touched cells), made once rather
  /// than grown.
  void Reserve(size_t visits) {
    m_Records.reserve(visits);
    m_Touched.reserve(std::min(visits, m_Heads.size()));
  }

  void Clear() {
    for (uint32_t cell : m_Touched) m_Heads[cell] = -1;
    m_Touched.clear();
    m_Records.clear();
  }

  int32_t ComputeEntryDepth(const CanvasBatchEntry& entry) {
    const Vector3f& lo = entry.canvasBounds.m_Min;
    const Vector3f& hi = entry.canvasBounds.m_Max;
    const int32_t i0 = FloorCell(lo.x, m_InverseCellSize) - m_I0, i1 = FloorCell(hi.x, m_InverseCellSize) - m_I0;
    const int32_t j0 = FloorCell(lo.y, m_InverseCellSize) - m_J0, j1 = FloorCell(hi.y, m_InverseCellSize) - m_J0;
    int32_t depth = 0;
    for (int32_t j = j0; j <= j1; ++j)
      for (int32_t i = i0; i <= i1; ++i) depth = std::max(depth, ComputeCellDepth(m_Heads[Cell(i, j)], entry));
    for (int32_t j = j0; j <= j1; ++j)
      for (int32_t i = i0; i <= i1; ++i) {
        int32_t& head = m_Heads[Cell(i, j)];
        if (head < 0) m_Touched.push_back(uint32_t(Cell(i, j)));
        m_Records.push_back(DepthGridRecord{lo.x, lo.y, hi.x, hi.y, &entry, depth, head});
        head = int32_t(m_Records.size() - 1);
      }
    return depth;
  }

 private:
  size_t Cell(int32_t i, int32_t j) const { return size_t(j) * size_t(m_Columns) + size_t(i); }

  // Among the registered rectangles that strictly overlap the entry's, those of the highest depth
  // D: none gives 0; D when all of them can share the entry's draw, else D + 1.
  int32_t ComputeCellDepth(int32_t head, const CanvasBatchEntry& entry) const {
    const float minX = entry.canvasBounds.m_Min.x, minY = entry.canvasBounds.m_Min.y;
    const float maxX = entry.canvasBounds.m_Max.x, maxY = entry.canvasBounds.m_Max.y;
    int32_t highest = -1;
    bool allShare = true;
    for (int32_t at = head; at >= 0; at = m_Records[size_t(at)].next) {
      const DepthGridRecord& record = m_Records[size_t(at)];
      if (record.depth < highest) continue;
      if (!(maxX > record.minX && maxY > record.minY && minX < record.maxX && minY < record.maxY)) continue;
      const bool shares = CanBatchTogether(entry, *record.entry);
      if (record.depth > highest) {
        highest = record.depth;
        allShare = shares;
      } else {
        allShare = allShare && shares;
      }
    }
    if (highest < 0) return 0;
    return allShare ? highest : highest + 1;
  }

  float m_InverseCellSize;
  int32_t m_I0, m_J0, m_Columns;
  std::vector<int32_t> m_Heads;            // per cell, its last record or -1
  std::vector<DepthGridRecord> m_Records;  // every cell's records, chained from the heads
  std::vector<uint32_t> m_Touched;         // cells holding records, emptied at a barrier
};

// sRGB to linear for colours (1 stays exactly 1).
float ToLinear(float c) { return GammaToLinear(c); }

uint8_t ToByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return uint8_t(value * 255.0f + 0.5f);
}

// --- the jobs ------------------------------------------------------------------------------------

// PrepareBatchEntry without the entry's reference on its mesh data, which the caller takes.
bool FillBatchEntry(CanvasBatchEntry& entry, const CanvasRenderInstruction& instruction, int32_t k, bool screenSpace,
                    const std::vector<int32_t>& liveMaterials);

void PrepareBlock(void* userData, unsigned block) {
  CanvasGenerationJob& job = *static_cast<CanvasGenerationJob*>(userData);
  const BlockRange& range = job.blocks[block];
  BlockResult& result = job.results[block];
  CanvasBatchEntry* out = job.entries.data() + range.startIndex * kEntriesPerInstruction;
  // The entries' references, a run of consecutive entries on one mesh data taken at once.
  SharedMeshData* run = nullptr;
  int32_t runLength = 0;
  for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i) {
    const CanvasRenderInstruction& instruction = job.instructions[i];
    const int32_t draws = std::max(instruction.drawCount, 1);
    for (int32_t k = 0; k < draws && k < kEntriesPerInstruction; ++k) {
      CanvasBatchEntry& entry = out[result.count];  // every field is written
      if (!FillBatchEntry(entry, instruction, k, job.screenSpace, job.liveMaterials)) continue;
      if (!entry.placeholder) {
        if (entry.meshData != run) {
          if (run) run->AddRef(runLength);
          run = entry.meshData;
          runLength = 0;
        }
        ++runLength;
      }
      ++result.count;
      result.vertices += entry.subMesh.vertexCount;
      result.indices += entry.subMesh.indexCount;
      result.bounds.Encapsulate(entry.canvasBounds);
    }
  }
  if (run) run->AddRef(runLength);
}

void CombineBatchEntries(void* userData) {
  CanvasGenerationJob& job = *static_cast<CanvasGenerationJob*>(userData);
  int32_t n = 0;
  for (int32_t b = 0; b < job.blockCount; ++b) {
    const BlockResult& result = job.results[b];
    CanvasBatchEntry* from = job.entries.data() + job.blocks[b].startIndex * kEntriesPerInstruction;
    if (from != job.entries.data() + n) std::copy(from, from + result.count, job.entries.data() + n);
    n += result.count;
    job.bounds.Encapsulate(result.bounds);
  }
  for (int32_t i = 0; i < n; ++i) job.entries[size_t(i)].entryIndex = i;
  job.entryCount = n;
}

int32_t TruncateToCellSize(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= float(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(value);
}

void SortBatchEntriesJob(void* userData) {
  CanvasGenerationJob& job = *static_cast<CanvasGenerationJob*>(userData);
  const int32_t n = job.entryCount;
  job.sorted.resize_uninitialized(size_t(n));
  const float width = job.bounds.m_Max.x - job.bounds.m_Min.x;
  const float height = job.bounds.m_Max.y - job.bounds.m_Min.y;
  const int32_t cellSize = std::max(job.rectCellSize, TruncateToCellSize(job.bucketSize * std::max(width, height)));
  SortBatchEntries(job.entries.data(), n, cellSize, job.sorted.data());
  job.entries.clear_dealloc();
}

void BuildBatchesJob(void* userData) {
  CanvasGenerationJob& job = *static_cast<CanvasGenerationJob*>(userData);
  job.items.resize_uninitialized(size_t(job.entryCount));
  job.itemCount = job.data->BuildBatches(job.sorted.data(), job.entryCount, job.items.data(), job.tint, job.linear);
  job.sorted.clear_dealloc();
}

// The items' references, a run of consecutive items on one mesh data given back at once.
void ReleaseItemMeshData(CanvasGenerationJob& job) {
  SharedMeshData* run = nullptr;
  int32_t runLength = 0;
  for (int32_t i = 0; i < job.itemCount; ++i) {
    CanvasDrawItem& item = job.items[size_t(i)];
    if (item.valid && item.meshData) {
      if (item.meshData != run) {
        if (run) run->Release(kMemVertexData, runLength);
        run = item.meshData;
        runLength = 0;
      }
      ++runLength;
    }
    item.meshData = nullptr;
  }
  if (run) run->Release(kMemVertexData, runLength);
  job.itemCount = 0;
}

// The device's buffer-write job: waits for stage 4, writes, drops the references and frees the
// generation (the main thread no longer holds it).
void GenerateBatches(void* jobData) {
  BufferWriteJobData& data = *static_cast<BufferWriteJobData*>(jobData);
  CanvasGenerationJob* job = static_cast<CanvasGenerationJob*>(data.userData);
  WaitForJobCompletion(job->buildToken);
  if (job->itemCount > 0 && data.rangeCount == 2 && data.mapped[0] && data.mapped[1])
    WriteCanvasVertices(job->items.data(), job->itemCount, job->linear, static_cast<uint8_t*>(data.mapped[0]),
                        data.mappedSize[0], static_cast<uint16_t*>(data.mapped[1]), data.mappedSize[1]);
  ReleaseItemMeshData(*job);
  delete job;
}

}  // namespace

// --- steps ---------------------------------------------------------------------------------------

bool PrepareBatchEntry(CanvasBatchEntry& entry, const CanvasRenderInstruction& instruction, int32_t k, bool screenSpace,
                       const std::vector<int32_t>& liveMaterials) {
  const bool valid = FillBatchEntry(entry, instruction, k, screenSpace, liveMaterials);
  if (valid && !entry.placeholder) entry.meshData->AddRef();
  return valid;
}

namespace {
bool FillBatchEntry(CanvasBatchEntry& entry, const CanvasRenderInstruction& instruction, int32_t k, bool screenSpace,
                    const std::vector<int32_t>& liveMaterials) {
  const bool inRange = k >= 0 && k < instruction.drawCount && k < CanvasRenderInstruction::kMaxDraws;
  entry.placeholder = instruction.nestedCanvas;
  entry.materialId = inRange ? instruction.materialIds[k] : 0;
  entry.subMesh = inRange ? instruction.subMeshes[k] : CanvasSubMesh{};
  entry.textureId = instruction.textureId;
  std::memcpy(entry.textureSize, instruction.textureSize, sizeof entry.textureSize);
  entry.meshData = instruction.meshData;
  entry.entryIndex = instruction.index;
  entry.matrix = instruction.matrix;
  std::memcpy(entry.overlapKeys, instruction.overlapKeys, sizeof entry.overlapKeys);
  entry.canvasBounds = instruction.canvasBounds;
  std::memcpy(entry.color, instruction.color, sizeof entry.color);
  entry.groupAlpha = instruction.groupAlpha;
  entry.clippingEnabled = instruction.clippingEnabled;
  std::memcpy(entry.clipRect, instruction.clipRect, sizeof entry.clipRect);
  entry.alphaOnlyTexture = instruction.alphaOnlyTexture;
  entry.flat = instruction.flat;
  entry.cull = instruction.cull;
  entry.valid = 1;
  if (entry.placeholder) return true;

  bool valid = entry.meshData && entry.subMesh.vertexCount != 0 && entry.subMesh.indexCount != 0 && !entry.cull &&
               entry.color[3] > 0.0f && entry.groupAlpha > 0.0f;
  if (valid && screenSpace)
    valid = entry.canvasBounds.m_Min.x < entry.canvasBounds.m_Max.x &&
            entry.canvasBounds.m_Min.y < entry.canvasBounds.m_Max.y;
  if (valid) {
    // The writer reads these ranges of the mesh data: a submesh outside it is not drawn.
    const VertexDataView& view = entry.meshData->GetVertexData();
    const uint64_t lastVertex = uint64_t(entry.subMesh.firstVertex) + entry.subMesh.vertexCount;
    const uint64_t lastIndex = uint64_t(entry.subMesh.firstByte / 2) + entry.subMesh.indexCount;
    valid = (entry.subMesh.firstByte % 2) == 0 && lastVertex <= view.vertexCount &&
            lastIndex <= entry.meshData->GetIndexCount() && entry.subMesh.vertexCount <= kCanvasMaxDrawVertices &&
            (view.GetChannelMask() & kShaderChannelMaskVertex) != 0;
  }
  if (valid) valid = std::binary_search(liveMaterials.begin(), liveMaterials.end(), entry.materialId);
  entry.valid = valid ? 1 : 0;
  return valid;
}
}  // namespace

bool CanBatchTogether(const CanvasBatchEntry& a, const CanvasBatchEntry& b) {
  if (&a == &b) return true;
  if (!b.flat || b.placeholder) return false;
  return SharesDrawState(a, b);
}

namespace {
bool HasFiniteRect(const CanvasBatchEntry& entry) {
  const Vector3f& lo = entry.canvasBounds.m_Min;
  const Vector3f& hi = entry.canvasBounds.m_Max;
  return std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y);
}

bool IsPlacedOnGrid(const CanvasBatchEntry& entry) { return entry.flat && !entry.placeholder && HasFiniteRect(entry); }

// The cells the placed rectangles visit at this cell size (given as its reciprocal), counted up
// to just past `limit`.
int64_t CountCellVisits(const CanvasBatchEntry* entries, int32_t n, float inverseCell, int64_t limit) {
  int64_t visits = 0;
  for (int32_t i = 0; i < n && visits <= limit; ++i) {
    if (!IsPlacedOnGrid(entries[i])) continue;
    const MinMaxAABB& b = entries[i].canvasBounds;
    const int64_t columns = int64_t(FloorCell(b.m_Max.x, inverseCell)) - FloorCell(b.m_Min.x, inverseCell) + 1;
    const int64_t rows = int64_t(FloorCell(b.m_Max.y, inverseCell)) - FloorCell(b.m_Min.y, inverseCell) + 1;
    if (columns > 0 && rows > 0) visits += columns * rows;
  }
  return visits;
}

// Cells about the size of a typical rectangle hold a few rectangles each, so an entry is
// compared with its neighbours only, however many elements the canvas has. Never coarser than
// the canvas's own cell size, and never finer than 1/256 of the drawn extent, which bounds the
// cells a large rectangle visits and the grid's memory.
DepthGrid MakeDepthGrid(const CanvasBatchEntry* entries, int32_t n, int32_t cellSize) {
  MinMaxAABB extent;
  double extentSum = 0.0;
  int32_t placed = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!IsPlacedOnGrid(entries[i])) continue;
    const MinMaxAABB& bounds = entries[i].canvasBounds;
    extent.Encapsulate(bounds);
    extentSum += std::max(double(bounds.m_Max.x) - bounds.m_Min.x, double(bounds.m_Max.y) - bounds.m_Min.y);
    ++placed;
  }
  if (placed == 0) return DepthGrid(1.0f, 0, 0, 0, 0);
  const double side = std::max(double(extent.m_Max.x) - extent.m_Min.x, double(extent.m_Max.y) - extent.m_Min.y);
  const double finest = side / 256.0;
  const double coarsest = std::max({double(cellSize), finest, 1e-30});
  // A few cells per rectangle at most, so a small canvas keeps a small grid, and a few visits per
  // rectangle on average, so a handful of large ones do not fill the grid with records.
  const int64_t maxCells = std::min<int64_t>(int64_t(1) << 18, std::max<int64_t>(256, int64_t(placed) * 8));
  const int64_t maxVisits = int64_t(placed) * 16;
  double size = std::clamp(extentSum / placed, std::max(finest, 1e-30), coarsest);
  for (;;) {
    // At the largest float every finite coordinate falls in cells -1 to 1, so this ends.
    const float cell = float(std::min(size, double(std::numeric_limits<float>::max())));
    const float inverse = 1.0f / cell;
    const int32_t i0 = FloorCell(extent.m_Min.x, inverse), i1 = FloorCell(extent.m_Max.x, inverse);
    const int32_t j0 = FloorCell(extent.m_Min.y, inverse), j1 = FloorCell(extent.m_Max.y, inverse);
    const int64_t columns = int64_t(i1) - i0 + 1, rows = int64_t(j1) - j0 + 1;
    const bool largest = cell == std::numeric_limits<float>::max();
    const int64_t visits = largest || columns * rows > maxCells ? -1 : CountCellVisits(entries, n, inverse, maxVisits);
    if (largest || (visits >= 0 && visits <= maxVisits)) {
      DepthGrid grid(cell, i0, j0, int32_t(columns), int32_t(rows));
      grid.Reserve(size_t(std::max<int64_t>(visits, placed)));
      return grid;
    }
    size *= 2.0;
  }
}
}  // namespace

void ComputeBatchDepths(const CanvasBatchEntry* entries, int32_t n, int32_t cellSize, int32_t* depths) {
  DepthGrid grid = MakeDepthGrid(entries, n, cellSize);
  int32_t base = 0;
  int32_t maxDepth = 0;
  bool afterBarrier = false;
  for (int32_t i = 0; i < n; ++i) {
    const CanvasBatchEntry& entry = entries[i];
    // A rectangle that is not finite cannot be placed on the grid: it is drawn in order, alone.
    if (IsPlacedOnGrid(entry)) {
      if (afterBarrier) {
        grid.Clear();
        base = maxDepth + 1;
        afterBarrier = false;
      }
      depths[i] = base + grid.ComputeEntryDepth(entry);
      maxDepth = std::max(maxDepth, depths[i]);
    } else {
      depths[i] = ++maxDepth;
      afterBarrier = true;
    }
  }
}

namespace {
// Bits that hold every value from 0 to `largest`.
int BitsFor(uint64_t largest) {
  int bits = 0;
  while (bits < 64 && (largest >> bits) != 0) ++bits;
  return bits;
}
}  // namespace

void SortBatchEntries(const CanvasBatchEntry* entries, int32_t n, int32_t cellSize, CanvasBatchEntry* sorted) {
  if (n <= 0) return;
  dynamic_array<int32_t> depths;
  depths.resize_uninitialized(size_t(n));
  ComputeBatchDepths(entries, n, cellSize, depths.data());

  // The order by depth, material, texture (unsigned) and index is the order of one number made
  // of the four, each counted from its smallest value, when they fit in 64 bits together (a
  // canvas's ids are mostly close to each other); otherwise the four are compared in turn.
  int32_t maxDepth = 0, minMaterial = entries[0].materialId, maxMaterial = minMaterial;
  uint32_t minTexture = uint32_t(entries[0].textureId), maxTexture = minTexture;
  for (int32_t i = 0; i < n; ++i) {
    maxDepth = std::max(maxDepth, depths[size_t(i)]);
    minMaterial = std::min(minMaterial, entries[i].materialId);
    maxMaterial = std::max(maxMaterial, entries[i].materialId);
    minTexture = std::min(minTexture, uint32_t(entries[i].textureId));
    maxTexture = std::max(maxTexture, uint32_t(entries[i].textureId));
  }
  const int indexBits = BitsFor(uint64_t(n - 1));
  const int textureBits = BitsFor(maxTexture - minTexture);
  const int materialBits = BitsFor(uint64_t(int64_t(maxMaterial) - minMaterial));
  const int depthBits = BitsFor(uint64_t(maxDepth));
  if (indexBits + textureBits + materialBits + depthBits <= 64) {
    const int textureShift = indexBits, materialShift = textureShift + textureBits;
    const int depthShift = materialShift + materialBits;
    auto shifted = [](uint64_t value, int shift) { return shift < 64 ? value << shift : 0; };
    dynamic_array<uint64_t> keys;
    keys.resize_uninitialized(size_t(n));
    for (int32_t i = 0; i < n; ++i)
      keys[size_t(i)] = shifted(uint64_t(depths[size_t(i)]), depthShift) |
                        shifted(uint64_t(int64_t(entries[i].materialId) - minMaterial), materialShift) |
                        shifted(uint64_t(uint32_t(entries[i].textureId) - minTexture), textureShift) | uint64_t(i);
    std::sort(keys.begin(), keys.end());
    const uint64_t indexMask = indexBits == 0 ? 0 : (~uint64_t(0) >> (64 - indexBits));
    for (int32_t i = 0; i < n; ++i) sorted[i] = entries[keys[size_t(i)] & indexMask];
    return;
  }

  struct SortRecord {
    int32_t entryIndex, depth, materialId, textureId;
  };
  dynamic_array<SortRecord> records;
  records.resize_uninitialized(size_t(n));
  for (int32_t i = 0; i < n; ++i)
    records[size_t(i)] = SortRecord{i, depths[size_t(i)], entries[i].materialId, entries[i].textureId};
  std::sort(records.begin(), records.end(), [](const SortRecord& a, const SortRecord& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    if (a.materialId != b.materialId) return a.materialId < b.materialId;
    if (a.textureId != b.textureId) return uint32_t(a.textureId) < uint32_t(b.textureId);
    return a.entryIndex < b.entryIndex;
  });
  for (int32_t i = 0; i < n; ++i) sorted[i] = entries[records[size_t(i)].entryIndex];
}

CanvasDraw& CanvasBatchData::NextDraw() {
  if (size_t(m_DrawsInUse) == m_Draws.size()) {
    CanvasDraw draw;
    draw.properties = NewWithLabel<ShaderPropertySheet>(kMemShader, kMemShader);
    m_Draws.push_back(draw);
  }
  return m_Draws[size_t(m_DrawsInUse++)];
}

int32_t CanvasBatchData::BuildBatches(const CanvasBatchEntry* sorted, int32_t n, CanvasDrawItem* items,
                                      const float (&tint)[4], bool linear) {
  const UIShaderPropertyNames& names = InitUIShaderPropertyNames();
  const ColorRGBA32 tintBytes = ColorRGBAf(tint[0], tint[1], tint[2], tint[3]).ToColorRGBA32();
  float t[4] = {tintBytes.r / 255.0f, tintBytes.g / 255.0f, tintBytes.b / 255.0f, tintBytes.a / 255.0f};
  if (linear)
    for (int c = 0; c < 3; ++c) t[c] = ToLinear(t[c]);
  uint32_t verticesWritten = 0, indicesWritten = 0;
  int32_t itemCount = 0;
  int32_t i = 0;
  while (i < n) {
    const CanvasBatchEntry& first = sorted[i];
    CanvasBatch batch;
    batch.materialId = first.materialId;
    batch.firstDraw = m_DrawsInUse;
    if (first.placeholder) {
      batch.nestedCanvas = 1;
      batch.materialId = 0;
      m_Batches.push_back(batch);
      ++i;
      continue;
    }
    while (i < n && !sorted[i].placeholder && sorted[i].materialId == batch.materialId) {
      const CanvasBatchEntry& head = sorted[i];
      CanvasDraw& draw = NextDraw();
      ShaderPropertySheet& sheet = *draw.properties;
      sheet.Clear(true);
      sheet.Reserve(4);
      sheet.SetTextureFromID(names.mainTex, head.textureId, head.textureSize[2], head.textureSize[3],
                             head.textureSize[0], head.textureSize[1]);
      sheet.SetVector(names.textureSampleAdd, head.alphaOnlyTexture ? Vector4f(1, 1, 1, 0) : Vector4f(0, 0, 0, 0));
      sheet.SetFloat(names.useClipRect, head.clippingEnabled ? 1.0f : 0.0f);
      constexpr float inf = std::numeric_limits<float>::infinity();
      sheet.SetVector(names.clipRect, head.clippingEnabled ? Vector4f(head.clipRect[0], head.clipRect[1],
                                                                      head.clipRect[0] + head.clipRect[2],
                                                                      head.clipRect[1] + head.clipRect[3])
                                                           : Vector4f(-inf, -inf, inf, inf));
      const uint32_t drawFirstVertex = verticesWritten, drawFirstIndex = indicesWritten;
      draw.range = DrawBuffersRange();
      draw.range.topology = kPrimitiveTriangles;
      draw.range.firstIndexByte = 2 * indicesWritten;
      draw.range.baseVertex = verticesWritten;
      // The head always fits: a submesh holds at most 65535 vertices.
      while (i < n && !sorted[i].placeholder && SharesDrawState(head, sorted[i]) &&
             (verticesWritten - drawFirstVertex) + sorted[i].subMesh.vertexCount <= kCanvasMaxDrawVertices) {
        const CanvasBatchEntry& entry = sorted[i];
        CanvasDrawItem& item = items[itemCount++];
        item.meshData = entry.meshData;
        item.firstVertex = entry.subMesh.firstVertex;
        item.vertexCount = entry.subMesh.vertexCount;
        item.firstIndexByte = entry.subMesh.firstByte;
        item.indexCount = entry.subMesh.indexCount;
        item.matrix = entry.matrix;
        item.baseVertex = draw.range.baseVertex;
        item.valid = 1;
        if (linear) {
          item.color[0] = t[0] * ToLinear(entry.color[0]);
          item.color[1] = t[1] * ToLinear(entry.color[1]);
          item.color[2] = t[2] * ToLinear(entry.color[2]);
        } else {
          for (int c = 0; c < 3; ++c) item.color[c] = t[c] * entry.color[c];
        }
        item.color[3] = t[3] * entry.color[3] * entry.groupAlpha;
        verticesWritten += entry.subMesh.vertexCount;
        indicesWritten += entry.subMesh.indexCount;
        m_Bounds.Encapsulate(entry.canvasBounds);
        ++i;
      }
      draw.range.vertexCount = verticesWritten - drawFirstVertex;
      draw.range.indexCount = indicesWritten - drawFirstIndex;
      ++batch.drawCount;
    }
    m_Batches.push_back(batch);
  }
  return itemCount;
}

namespace {
// The colour byte b as b / 255 and its sRGB-to-linear value, made once (the same floats the
// per-vertex arithmetic gives).
struct ColorByteTables {
  float gamma[256];
  float linear[256];
  // The bytes written for a vertex byte under an item colour of 1 (the usual white renderer).
  uint8_t gammaUnderWhite[256];
  uint8_t linearUnderWhite[256];
  ColorByteTables() {
    for (int b = 0; b < 256; ++b) {
      gamma[b] = float(b) / 255.0f;
      linear[b] = ToLinear(gamma[b]);
      gammaUnderWhite[b] = ToByte(gamma[b] * 1.0f);
      linearUnderWhite[b] = ToByte(linear[b] * 1.0f);
    }
  }
};
const ColorByteTables& GetColorByteTables() {
  static const ColorByteTables tables;
  return tables;
}

// One source channel: its first byte at the item's first vertex and the stream's stride.
struct SourceChannel {
  const uint8_t* at = nullptr;
  size_t stride = 0;
};
SourceChannel SourceOf(const VertexDataView& view, int channel, uint32_t firstVertex) {
  const ChannelInfo& c = view.layout.channels[channel];
  return SourceChannel{view.GetChannelData(channel, firstVertex), view.streamStrides[c.stream]};
}
}  // namespace

void WriteCanvasVertices(const CanvasDrawItem* items, int32_t itemCount, bool linear, uint8_t* vertices,
                         uint32_t vertexBytes, uint16_t* indices, uint32_t indexBytes) {
  const uint32_t vertexCapacity = vertexBytes / kCanvasVertexStride;
  const uint32_t indexCapacity = indexBytes / 2;
  const ColorByteTables& tables = GetColorByteTables();
  const float* byteToFloat = linear ? tables.linear : tables.gamma;
  const uint8_t* byteUnderWhite = linear ? tables.linearUnderWhite : tables.gammaUnderWhite;
  uint32_t out = 0, indexOut = 0;
  for (int32_t it = 0; it < itemCount; ++it) {
    const CanvasDrawItem& item = items[it];
    if (!item.valid || !item.meshData) continue;
    // Never past the mapped ranges (the totals the canvas keeps bound what its items hold).
    if (out + item.vertexCount > vertexCapacity || indexOut + item.indexCount > indexCapacity) break;
    const VertexDataView& view = item.meshData->GetVertexData();
    const ChannelInfo* channels = view.layout.channels;
    auto has = [&](int channel, uint8_t format, uint8_t dimension) {
      return channels[channel].format == format && channels[channel].dimension >= dimension;
    };
    const bool hasNormal = has(kShaderChannelNormal, kChannelFormatFloat, 3);
    const bool hasTangent = has(kShaderChannelTangent, kChannelFormatFloat, 4);
    const bool byteColor =
        channels[kShaderChannelColor].IsValid() && channels[kShaderChannelColor].format == kChannelFormatColor;
    const bool floatColor = has(kShaderChannelColor, kChannelFormatFloat, 4);
    const bool hasUV0 = has(kShaderChannelTexCoord0, kChannelFormatFloat, 2);
    const bool hasUV1 = has(kShaderChannelTexCoord1, kChannelFormatFloat, 2);
    const Matrix4x4f& m = item.matrix;
    const float columnLength = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float normalScale = columnLength > 1e-6f ? 1.0f / columnLength : 1.0f;
    auto turn = [&](const float* v, float* o) {
      const Vector3f r = m.MultiplyVector3(Vector3f(v[0], v[1], v[2]));
      o[0] = r.x * normalScale;
      o[1] = r.y * normalScale;
      o[2] = r.z * normalScale;
    };
    // What a channel the mesh lacks gives is the same for every vertex of the item.
    float fixedNormal[3];
    const float defaultNormal[3] = {0.0f, 0.0f, -1.0f};
    turn(defaultNormal, fixedNormal);
    const float fixedTangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
    uint8_t fixedColor[4];
    for (int k = 0; k < 4; ++k) fixedColor[k] = ToByte(item.color[k]);  // white, also in linear space
    const bool white = item.color[0] == 1.0f && item.color[1] == 1.0f && item.color[2] == 1.0f && item.color[3] == 1.0f;
    const SourceChannel position = SourceOf(view, kShaderChannelVertex, item.firstVertex);
    const SourceChannel normal = SourceOf(view, kShaderChannelNormal, item.firstVertex);
    const SourceChannel tangent = SourceOf(view, kShaderChannelTangent, item.firstVertex);
    const SourceChannel color = SourceOf(view, kShaderChannelColor, item.firstVertex);
    const SourceChannel uv0 = SourceOf(view, kShaderChannelTexCoord0, item.firstVertex);
    const SourceChannel uv1 = SourceOf(view, kShaderChannelTexCoord1, item.firstVertex);
    uint8_t* dst = vertices + size_t(out) * kCanvasVertexStride;
    for (uint32_t v = 0; v < item.vertexCount; ++v, dst += kCanvasVertexStride) {
      float p[3];
      std::memcpy(p, position.at + v * position.stride, sizeof p);
      const Vector3f moved = m.MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
      const float fields[3] = {moved.x, moved.y, moved.z};
      std::memcpy(dst + 0, fields, 12);
      if (hasNormal) {
        float n[3], turned[3];
        std::memcpy(n, normal.at + v * normal.stride, sizeof n);
        turn(n, turned);
        std::memcpy(dst + 12, turned, 12);
      } else {
        std::memcpy(dst + 12, fixedNormal, 12);
      }
      if (byteColor && white) {
        const uint8_t* bytes = color.at + v * color.stride;
        const uint8_t written[4] = {byteUnderWhite[bytes[0]], byteUnderWhite[bytes[1]], byteUnderWhite[bytes[2]],
                                    tables.gammaUnderWhite[bytes[3]]};
        std::memcpy(dst + 24, written, 4);
      } else if (byteColor) {
        const uint8_t* bytes = color.at + v * color.stride;
        uint8_t written[4];
        for (int k = 0; k < 3; ++k) written[k] = ToByte(byteToFloat[bytes[k]] * item.color[k]);
        written[3] = ToByte(tables.gamma[bytes[3]] * item.color[3]);
        std::memcpy(dst + 24, written, 4);
      } else if (floatColor) {
        float c[4];
        std::memcpy(c, color.at + v * color.stride, sizeof c);
        if (linear)
          for (int k = 0; k < 3; ++k) c[k] = ToLinear(c[k]);
        uint8_t written[4];
        for (int k = 0; k < 4; ++k) written[k] = ToByte(c[k] * item.color[k]);
        std::memcpy(dst + 24, written, 4);
      } else {
        std::memcpy(dst + 24, fixedColor, 4);
      }
      if (hasUV0) {
        std::memcpy(dst + 28, uv0.at + v * uv0.stride, 8);
      } else {
        std::memset(dst + 28, 0, 8);
      }
      if (hasUV1) {
        std::memcpy(dst + 36, uv1.at + v * uv1.stride, 8);
      } else {
        std::memset(dst + 36, 0, 8);
      }
      if (hasTangent) {
        float t[4], turned[4];
        std::memcpy(t, tangent.at + v * tangent.stride, sizeof t);
        turn(t, turned);
        turned[3] = t[3];
        std::memcpy(dst + 44, turned, 16);
      } else {
        std::memcpy(dst + 44, fixedTangent, 16);
      }
    }
    const uint16_t* source = item.meshData->GetIndexData() + item.firstIndexByte / 2;
    const uint32_t shift = out - item.baseVertex;
    for (uint32_t k = 0; k < item.indexCount; ++k)
      indices[indexOut + k] = uint16_t(uint32_t(source[k]) - item.firstVertex + shift);
    out += item.vertexCount;
    indexOut += item.indexCount;
  }
}

VertexChannelLayout GetCanvasVertexLayout() {
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
  layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
  layout.channels[kShaderChannelColor] = ChannelInfo{0, 24, kChannelFormatColor, 4};
  layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 28, kChannelFormatFloat, 2};
  layout.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 36, kChannelFormatFloat, 2};
  layout.channels[kShaderChannelTangent] = ChannelInfo{0, 44, kChannelFormatFloat, 4};
  return layout;
}

// --- the batch data ------------------------------------------------------------------------------

std::vector<int32_t> CollectLiveMaterials(const CanvasRenderInstruction* instructions, int32_t count) {
  std::vector<int32_t> checked, live;
  int32_t last = 0;
  for (int32_t i = 0; i < count; ++i) {
    const CanvasRenderInstruction& instruction = instructions[i];
    for (int32_t k = 0; k < instruction.drawCount && k < CanvasRenderInstruction::kMaxDraws; ++k) {
      const int32_t id = instruction.materialIds[k];
      if (id == 0 || id == last) continue;  // a canvas mostly repeats a few materials
      last = id;
      auto at = std::lower_bound(checked.begin(), checked.end(), id);
      if (at != checked.end() && *at == id) continue;
      checked.insert(at, id);
      if (InstanceIDToObjectIfLive(id)) live.insert(std::lower_bound(live.begin(), live.end(), id), id);
    }
  }
  return live;
}

void CanvasBatchData::EnsureBuffers(uint32_t vertexCount, uint32_t indexCount) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  if (!m_VertexDeclaration) m_VertexDeclaration = device->GetVertexDeclaration(GetCanvasVertexLayout());
  if (!m_VertexBuffer) m_VertexBuffer = device->CreateVertexBuffer();
  if (!m_IndexBuffer) m_IndexBuffer = device->CreateIndexBuffer();
  const uint64_t vertexBytes = uint64_t(vertexCount) * kCanvasVertexStride;
  const uint64_t indexBytes = uint64_t(indexCount) * 2;
  constexpr uint32_t kDynamicMode = 1;
  if (m_VertexBuffer && vertexBytes > m_VertexBytes && vertexBytes <= 0xffffffffu) {
    device->UpdateBuffer(m_VertexBuffer, kDynamicMode, kDynamicMode, uint32_t(vertexBytes), nullptr, 0);
    m_VertexBytes = uint32_t(vertexBytes);
  }
  if (m_IndexBuffer && indexBytes > m_IndexBytes && indexBytes <= 0xffffffffu) {
    device->UpdateBuffer(m_IndexBuffer, kDynamicMode, kDynamicMode, uint32_t(indexBytes), nullptr, 0);
    m_IndexBytes = uint32_t(indexBytes);
  }
}

void CanvasBatchData::ScheduleGeneration(int32_t count, const CanvasRenderInstruction* instructions,
                                         int32_t vertexTotal, int32_t indexTotal, bool screenSpace, float bucketSize,
                                         int32_t rectCellSize, float alpha) {
  WaitForJobs();
  InitUIShaderPropertyNames();
  m_Batches.clear();
  m_DrawsInUse = 0;
  m_Bounds.Init();
  EnsureBuffers(uint32_t(std::max(vertexTotal, 0)), uint32_t(std::max(indexTotal, 0)));
  if (count <= 0 || vertexTotal <= 0 || indexTotal <= 0 || !instructions) return;

  auto* job = new CanvasGenerationJob();
  job->data = this;
  job->instructions = instructions;
  job->instructionCount = count;
  job->screenSpace = screenSpace;
  job->bucketSize = bucketSize;
  job->rectCellSize = rectCellSize;
  const uint8_t alphaByte = uint8_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
  job->tint[3] = alphaByte / 255.0f;
  job->linear = GetActiveColorSpace() == kLinearColorSpace;
  job->liveMaterials = CollectLiveMaterials(instructions, count);
  job->entries.resize_uninitialized(size_t(count) * kEntriesPerInstruction);
  job->blockCount = std::min(PrepareBlockRanges(job->blocks, count, kInstructionsPerBlock), kMaxBlocks);

  const bool inPlace = job->blockCount <= 1 || GetJobWorkerCount() == 0 || count < m_InPlaceLimit;
  if (inPlace) {
    // One block has nothing to share between workers, and below the measured size the shared
    // entry stage gains less than it costs: the steps run here, without the three hand-overs
    // of the chain (each a worker's wake-up and the caller's wait).
    for (int32_t b = 0; b < job->blockCount; ++b) PrepareBlock(job, unsigned(b));
    CombineBatchEntries(job);
    SortBatchEntriesJob(job);
    BuildBatchesJob(job);
  } else {
    JobCompletionToken combined, sortedToken;
    SubmitParallelForJob(combined, &PrepareBlock, job, job->blockCount, &CombineBatchEntries);
    SubmitJobAfter(sortedToken, &SortBatchEntriesJob, job, combined);
    SubmitJobAfter(job->buildToken, &BuildBatchesJob, job, sortedToken);
    m_JobToken = job->buildToken;
  }

  GfxDevice* device = GetMainGfxDevice();
  if (!device || !m_VertexBuffer || !m_IndexBuffer) {
    m_Unwritten = job;
    return;
  }
  if (inPlace) {
    // The writer too: the ranges are mapped, filled and committed here.
    const uint32_t vertexBytes = uint32_t(vertexTotal) * kCanvasVertexStride, indexBytes = uint32_t(indexTotal) * 2;
    BufferWriteJobData write;
    write.userData = job;
    write.rangeCount = 2;
    write.mapped[0] = vertexBytes ? device->BeginBufferWrite(m_VertexBuffer, 0, vertexBytes) : nullptr;
    write.mappedSize[0] = write.mapped[0] ? vertexBytes : 0;
    write.mapped[1] = indexBytes ? device->BeginBufferWrite(m_IndexBuffer, 0, indexBytes) : nullptr;
    write.mappedSize[1] = write.mapped[1] ? indexBytes : 0;
    GenerateBatches(&write);  // deletes the job
    if (write.mapped[0]) device->CommitBufferWrite(m_VertexBuffer, vertexBytes);
    if (write.mapped[1]) device->CommitBufferWrite(m_IndexBuffer, indexBytes);
    return;
  }
  m_FenceHandle = device->AllocateGeometryJobHandle();
  BufferWriteJobRequest write;
  write.handle = m_FenceHandle;
  write.data = &job->writeData;
  write.userData = job;
  write.ranges[0] = {m_VertexBuffer, 0, uint32_t(vertexTotal) * kCanvasVertexStride};
  write.ranges[1] = {m_IndexBuffer, 0, uint32_t(indexTotal) * 2};
  write.rangeCount = 2;
  // From here the writer owns the generation.
  device->ExecuteBufferWriteJobs(&GenerateBatches, &write, 1);
}

void CanvasBatchData::WaitForJobs() {
  WaitForJobCompletion(m_JobToken);
  m_JobToken.Reset();
  if (m_FenceHandle) {
    if (GfxDevice* device = GetMainGfxDevice()) device->FinishBufferWriteJob(m_FenceHandle);
    m_FenceHandle = 0;
  }
  if (m_Unwritten) {
    ReleaseItemMeshData(*m_Unwritten);
    delete m_Unwritten;
    m_Unwritten = nullptr;
  }
}

void CanvasBatchData::Release() {
  WaitForJobs();
  for (CanvasDraw& draw : m_Draws)
    if (draw.properties) draw.properties->Release(kMemShader);
  std::vector<CanvasDraw>().swap(m_Draws);
  std::vector<CanvasBatch>().swap(m_Batches);
  m_DrawsInUse = 0;
  m_Bounds.Init();
  if (GfxDevice* device = GetMainGfxDevice()) {
    if (m_VertexBuffer) device->DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer) device->DeleteBuffer(m_IndexBuffer);
  }
  m_VertexBuffer = m_IndexBuffer = nullptr;
  m_VertexBytes = m_IndexBytes = 0;
  m_VertexDeclaration = nullptr;
}

}  // namespace UI
