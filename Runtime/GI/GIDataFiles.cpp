/*
 * Builds the path of a GI data file from its hash, opens it and turns its bytes into a kit or
 * engine object. Each loader gives LoadFile an extension, a tagged or untagged choice and a small
 * reader; LoadFile makes the name, opens the file through OpenGIDataFile, wraps it in a
 * VeltoGeoStream and runs the reader. The stream keeps one window for both reads and writes, so
 * changed bytes must reach the file before the window moves. A finished object passes to the
 * caller through `out`; a failed read leaves `out` null.
 */
#include "Runtime/GI/GIDataFiles.h"

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/FileHandle.h"
#include "Runtime/Files/FileSystem.h"

namespace {

constexpr const char kPositionsLabel[] = "ProbeSetPositions";
// The file layer's open options for GI files, without its retry-on-busy bit (which would
// wait a second for every file a scene lacks).
constexpr uint32_t kGIFileOpenOptions = 3u & ~kFileOpenRetry;

// Joins with exactly one slash at the seam: "a/" and "/b", "a" and "/b", and "a" and "b" all give
// "a/b". An empty side returns the other unchanged, so no stray slash turns a relative path into a
// rooted one.
std::string JoinDataPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const bool slashA = a.back() == '/', slashB = b.front() == '/';
  if (slashA && slashB) return a + b.substr(1);
  if (slashA || slashB) return a + b;
  return a + "/" + b;
}

// Purely textual: "a/b/c" gives "a/b", while "/a" and "a" both give "/". A trailing slash counts
// as a level of its own, so "a/b/" gives "a/b".
std::string DataParentDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

const char* TagOfFirstBlock(const Enlighten::DataBlock* blocks, bool present) {
  return present ? GetEnlightenPlatformTag(int32_t(blocks[0].platform)) : "ref";
}

/// Opens, runs the reader over the stream, logs a failed read; the file closes on return.
template <class Reader>
bool LoadFile(const char* folder, const Hash128& hash, const char* extension, bool tagged, Reader read) {
  std::string withTag = extension;
  // Tagged kinds carry this platform's tag after the extension, so "iws" becomes "iws.neo";
  // untagged kinds keep the bare extension.
  if (tagged) {
    withTag += ".";
    withTag += GetEnlightenPlatformTag(-1);
  }
  const CoreString relative = GetGIDataRelativePath(hash, withTag.c_str());
  FileHandle file;
  // OpenGIDataFile has already logged its error, so this return adds no second message.
  if (!OpenGIDataFile(file, folder, relative.c_str())) return false;
  // Declared after the file so that it is destroyed first: its destructor may still write the
  // window back and needs the handle open.
  VeltoGeoStream stream(file);
  if (!read(stream)) {
    ErrorString(FormatString("Failed reading from: '%s'.\n", relative.c_str()));
    return false;
  }
  return true;
}

}  // namespace

// --- engine-side objects -------------------------------------------------------------------------

GIChartMap* CreateGIChartMap() { return NewWithLabel<GIChartMap>(kMemGI); }

// The texel array is a separate allocation owned by the map, so it has to go before the map that
// holds its pointer.
void DestroyGIChartMap(GIChartMap* map) {
  if (!map) return;
  FreeMemory(map->values, kMemGI);
  DeleteWithLabel(map, kMemGI);
}

ProbeSetPositions* CreateProbeSetPositions() { return Geo::GeoNew<ProbeSetPositions>(kPositionsLabel); }

void DestroyProbeSetPositions(ProbeSetPositions* positions) { Geo::GeoDelete(positions, kPositionsLabel); }

// --- the stream ----------------------------------------------------------------------------------

VeltoGeoStream::VeltoGeoStream(FileHandle& file) : m_File(file) {}

// The file is asked for its size once and the answer kept until a write resets it to -2. Unflushed
// bytes can reach past the file's end, so a dirty window may give the larger length: a 100-byte
// file with a dirty window ending at 150 reports 150.
int64_t VeltoGeoStream::GetLength() {
  if (m_Length == -2) m_Length = int64_t(m_File.Size());
  const int64_t written = int64_t(m_WindowStart + m_WindowLength);
  return m_WindowDirty && written > m_Length ? written : m_Length;
}

// Only moves the cursor. The window stays where it is, and the next Read or Write decides whether
// it still serves; negative positions become 0.
bool VeltoGeoStream::SetPosition(int64_t position) {
  m_Position = position < 0 ? 0 : uint64_t(position);
  return true;
}

bool VeltoGeoStream::FlushWindow() {
  if (!m_WindowDirty || m_WindowLength == 0) {
    m_WindowDirty = false;
    return true;
  }
  const bool written = m_File.WriteAt(m_WindowStart, m_Window, m_WindowLength);
  // The dirty mark is cleared even when the write failed, so the same bytes are not tried again;
  // the failure stays visible through m_Ok, which nothing sets back to true.
  m_WindowDirty = false;
  m_Length = -2;
  if (!written) m_Ok = false;
  return written;
}

// Returns the number of whole elements read. The position moves only when the full request
// succeeds; a short read clears m_Ok and leaves the cursor in place.
size_t VeltoGeoStream::Read(void* destination, size_t elementSize, size_t count) {
  const uint64_t bytes = uint64_t(elementSize) * uint64_t(count);
  if (bytes == 0) return 0;
  const bool inside = m_Position >= m_WindowStart && m_Position + bytes <= m_WindowStart + m_WindowLength;
  if (!inside) {
    // Rounds down to the window grid: position 5000 gives block 4096, and 100 bytes from there end
    // at 5100, within the block's end at 8192, so the window is refilled. The same read at 8150
    // would cross 8192 and leaves the window alone.
    const uint64_t block = m_Position / kWindowSize * kWindowSize;
    if (m_Position + bytes <= block + kWindowSize) {
      if (!FlushWindow()) return 0;
      // Near the end of the file the window holds what there is.
      m_WindowStart = block;
      m_WindowLength = m_File.ReadAt(block, m_Window, kWindowSize);
    }
  }
  if (m_Position >= m_WindowStart && m_Position + bytes <= m_WindowStart + m_WindowLength) {
    std::memcpy(destination, m_Window + (m_Position - m_WindowStart), size_t(bytes));
  } else {
    // The direct read bypasses the window, so bytes written but not yet flushed must be in the
    // file first. Requests that cross a block land here, and so do those reaching past the end of
    // the file.
    if (!FlushWindow()) return 0;
    const uint64_t got = m_File.ReadAt(m_Position, destination, bytes);
    if (got != bytes) {
      m_Ok = false;
      return size_t(got / elementSize);
    }
  }
  m_Position += bytes;
  return count;
}

// Gathers adjoining writes in the window and returns `count` or 0. Unlike Read, a new window
// starts at the write position itself and not on a 4096 boundary.
size_t VeltoGeoStream::Write(const void* source, size_t elementSize, size_t count) {
  const uint64_t bytes = uint64_t(elementSize) * uint64_t(count);
  // The last condition forbids a gap: a write may overlap or directly follow the held bytes, but
  // one starting beyond them would leave undefined bytes in between, which a flush would then
  // store.
  auto fits = [&] {
    return m_Position >= m_WindowStart && m_Position + bytes <= m_WindowStart + kWindowSize &&
           m_Position <= m_WindowStart + m_WindowLength;
  };
  if (!fits()) {
    if (!FlushWindow()) return 0;
    m_WindowStart = m_Position;
    m_WindowLength = 0;
  }
  if (fits()) {
    std::memcpy(m_Window + (m_Position - m_WindowStart), source, size_t(bytes));
    const uint64_t end = m_Position + bytes - m_WindowStart;
    if (end > m_WindowLength) m_WindowLength = end;
    m_WindowDirty = true;
    m_Position += bytes;
    return count;
  }
  // Reached only by writes larger than a whole window. The window was flushed and emptied above,
  // so it holds no older copy of the range written here.
  if (!m_File.WriteAt(m_Position, source, bytes)) {
    m_Ok = false;
    return 0;
  }
  m_Length = -2;
  m_Position += bytes;
  return count;
}

// --- names and opening ---------------------------------------------------------------------------

const char* GetEnlightenPlatformTag(int32_t platformIndex) {
  // The results are string literals, so callers may keep the pointer and never free it.
  static const char* const kTags[] = {"ref", "sse", "nil", "ps3", "nil", "neo"};
  if (platformIndex == -1) return "neo";
  if (platformIndex >= 0 && platformIndex < 6) return kTags[platformIndex];
  return "nil";
}

const char* GetInputWorkspacePlatformTag(const Enlighten::InputWorkspace* workspace) {
  return workspace ? TagOfFirstBlock(workspace->blocks, true) : "ref";
}
const char* GetRadSystemCorePlatformTag(const Enlighten::RadSystemCore* core) {
  return core ? TagOfFirstBlock(core->blocks, true) : "ref";
}
const char* GetRadProbeSetCorePlatformTag(const Enlighten::RadProbeSetCore* core) {
  return core ? TagOfFirstBlock(core->blocks, true) : "ref";
}

CoreString GetGIDataRelativePath(const Hash128& hash, const char* extension) {
  const CoreString hex = FormatHash128Hex(hash);
  // The first two hex digits name a subfolder and are repeated in the file name, so a hash
  // starting with "3f" lands in "3f/3f...".
  std::string path(hex.c_str(), 2);
  path += "/";
  path += hex.c_str();
  path += ".";
  path += extension;
  return CoreString(path.c_str());
}

CoreString MakeGIDataFilePath(const char* folder, const char* relativePath) {
  const std::string joined = JoinDataPath(folder, relativePath);
  FileSystem* files = GetFileSystem();
  // The folder is tested, not the joined path, because the relative part is never absolute by
  // itself. Without a file system the joined path is returned as it is.
  if (files && !files->IsAbsolutePath(folder)) return ToAbsolutePathInFileSystem(joined.c_str());
  return CoreString(joined.c_str());
}

bool OpenGIDataFile(FileHandle& file, const char* folder, const char* relativePath) {
  if (file.OpenPath(MakeGIDataFilePath(folder, relativePath).c_str(), kFileOpenRead, kGIFileOpenOptions)) return true;
  if (StartsWith(folder, "archive:/")) {
    // Two levels up, then "Lightmaps": "archive:/a/b/c" becomes "archive:/a/Lightmaps". The error
    // is logged only once this attempt has failed too.
    const std::string fallback = JoinDataPath(DataParentDirectory(DataParentDirectory(folder)), "Lightmaps");
    if (file.OpenPath(MakeGIDataFilePath(fallback.c_str(), relativePath).c_str(), kFileOpenRead, kGIFileOpenOptions))
      return true;
  }
  ErrorString(FormatString("Failed opening GI file: '%s'.\n", relativePath));
  return false;
}

// --- readers of the engine's kinds ---------------------------------------------------------------

bool ReadChartMap(GIChartMap& map, Geo::IGeoStream& stream) {
  int32_t width = 0, height = 0;
  if (stream.Read(&width, 4, 1) != 1 || stream.Read(&height, 4, 1) != 1) return false;
  // Multiplied in 64 bits, since two large 32-bit sides overflow an int32_t: 65536 x 65536 is
  // already 2^32.
  const int64_t texels = int64_t(width) * int64_t(height);
  if (width <= 0 || height <= 0) {
    // No values follow (a negative side with a positive product is refused).
    if (texels > 0) return false;
    FreeMemory(map.values, kMemGI);
    map = GIChartMap{nullptr, width, height};
    return true;
  }
  // Checked before anything is freed or allocated, so a header claiming more texels than the
  // stream holds costs no memory and leaves the map unchanged.
  if (texels > Geo::BytesLeft(stream) / 4) return false;
  FreeMemory(map.values, kMemGI);
  map.values = nullptr;
  map.values = static_cast<uint32_t*>(AllocateMemory(size_t(texels) * 4, kMemGI, 16, __FILE__, __LINE__));
  map.width = width;
  map.height = height;
  // On a short read the map already owns the new array; the caller must still destroy the map, as
  // LoadChartMapFile does.
  return stream.Read(map.values, 4, size_t(texels)) == size_t(texels);
}

bool ReadProbeSetPositions(ProbeSetPositions& positions, Geo::IGeoStream& stream) {
  uint32_t count = 0;
  if (stream.Read(&count, 4, 1) != 1) return false;
  // Each position takes 16 bytes, four floats. Comparing the count with the bytes left keeps a bad
  // count from growing the array.
  if (int64_t(count) > Geo::BytesLeft(stream) / 16) return false;
  positions.positions.resize_uninitialized(count);
  if (count == 0) return true;
  return stream.Read(positions.positions.data(), 16, count) == count;
}

// --- loaders -------------------------------------------------------------------------------------

bool LoadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const char* folder, const Hash128& hash) {
  // When the file does not open, the reader never runs and `out` keeps its earlier value, so
  // callers should go by the returned bool. This holds for all the loaders below as well.
  return LoadFile(folder, hash, "iws", true, [&](VeltoGeoStream& stream) {
    out = Enlighten::ReadInputWorkspace(stream, kInputWorkspaceLoadMask);
    return out != nullptr;
  });
}

bool LoadVisibilityDataFile(Enlighten::VisibilityData*& out, const char* folder, const Hash128& hash) {
  return LoadFile(folder, hash, "vis", false, [&](VeltoGeoStream& stream) {
    out = Enlighten::ReadVisibilityData(stream);
    return out != nullptr;
  });
}

bool LoadClusterAlbedoWorkspaceFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const char* folder,
                                    const Hash128& hash) {
  return LoadFile(folder, hash, "caw", false, [&](VeltoGeoStream& stream) {
    out = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream);
    return out != nullptr;
  });
}

bool LoadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const char* folder, const Hash128& hash) {
  return LoadFile(folder, hash, "rsc", true, [&](VeltoGeoStream& stream) {
    out = Enlighten::ReadRadSystemCore(stream, kRadSystemCoreLoadMask);
    return out != nullptr;
  });
}

bool LoadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const char* folder, const Hash128& hash) {
  return LoadFile(folder, hash, "rgb", false, [&](VeltoGeoStream& stream) {
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    if (texture && !texture->ReadFromStream(stream, -1)) {
      // A texture that was only partly read is released here, so the caller gets either a complete
      // one or null.
      texture->Release();
      texture = nullptr;
    }
    out = texture;
    return out != nullptr;
  });
}

bool LoadChartMapFile(GIChartMap*& out, const char* folder, const Hash128& hash) {
  return LoadFile(folder, hash, "ecm", false, [&](VeltoGeoStream& stream) {
    GIChartMap* map = CreateGIChartMap();
    if (!ReadChartMap(*map, stream)) {
      DestroyGIChartMap(map);
      map = nullptr;
    }
    out = map;
    return out != nullptr;
  });
}

bool LoadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const char* folder, const Hash128& hash) {
  return LoadFile(folder, hash, "rpc", true, [&](VeltoGeoStream& stream) {
    out = Enlighten::ReadRadProbeSetCore(stream, kRadProbeSetCoreLoadMask);
    return out != nullptr;
  });
}

bool LoadProbeSetPositionsFile(ProbeSetPositions*& out, const char* folder, const Hash128& hash) {
  return LoadFile(folder, hash, "pos", false, [&](VeltoGeoStream& stream) {
    ProbeSetPositions* positions = CreateProbeSetPositions();
    if (positions && !ReadProbeSetPositions(*positions, stream)) {
      // Mirrors the chart map loader: an object whose read failed is destroyed before `out` is
      // set, so no half-filled array gets out.
      DestroyProbeSetPositions(positions);
      positions = nullptr;
    }
    out = positions;
    return out != nullptr;
  });
}
