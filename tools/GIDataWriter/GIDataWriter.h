#pragma once
// Test GI data: a system (points, output size, which point each texel shows, material keys,
// visibility, RGBX texture, chart map) or a probe set encoded as the eight GI file kinds, and
// written under a folder at "ab/ab<32 hex digits>.<kind>[.neo]". Each file can be written
// whole, cut short or with its version raised by one.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gidata {

enum class Damage { kNone, kTruncated, kWrongVersion };

enum class Kind {
  kInputWorkspace,
  kVisibility,
  kMaterialData,
  kSystemCore,
  kRGBXTexture,
  kChartMap,
  kProbeSetCore,
  kProbePositions
};
constexpr int kKindCount = 8;
/// "iws.neo", "vis", "caw", "rsc.neo", "rgb", "ecm", "rpc.neo", "pos".
const char* KindExtension(Kind kind);

struct Point {
  float position[3];
  float normal[3];
  int32_t cluster;
};

struct SystemFixture {
  std::array<uint8_t, 16> id{};
  int32_t width = 4;
  int32_t height = 4;
  std::vector<Point> points;
  /// One per texel (width x height); -1 shows no point.
  std::vector<int32_t> texelPoints;
  /// One 32-byte key and one RGBA8 default albedo per cluster.
  std::vector<std::array<uint8_t, 32>> clusterKeys;
  std::vector<std::array<uint8_t, 4>> clusterAlbedo;
  std::vector<uint8_t> visibility;
  int32_t rgbxWidth = 2;
  int32_t rgbxHeight = 2;
  std::vector<uint32_t> rgbxTexels;
  int32_t chartWidth = 2;
  int32_t chartHeight = 2;
  std::vector<uint32_t> chartValues;
  /// Bytes of the core's third block (skipped by the loader).
  uint32_t coreSkippedBlockLength = 64;
};

struct ProbeSetFixture {
  std::array<uint8_t, 16> id{};
  int32_t probeCount = 4;
  std::vector<std::array<float, 4>> positions;
};

/// A small system whose points face +y on a grid, two clusters, every texel mapped.
SystemFixture MakeSystemFixture(uint32_t seed, int32_t width = 4, int32_t height = 4);
ProbeSetFixture MakeProbeSetFixture(uint32_t seed, int32_t probeCount = 4);

std::vector<uint8_t> EncodeSystemFile(const SystemFixture& fixture, Kind kind);
std::vector<uint8_t> EncodeProbeSetFile(const ProbeSetFixture& fixture, Kind kind);
/// Cut to half (at least one byte less), or the version (bytes 4-7 of a container; the
/// leading field of the other kinds) raised by one.
std::vector<uint8_t> ApplyDamage(std::vector<uint8_t> bytes, Kind kind, Damage damage);

std::string HashHex(const std::array<uint8_t, 16>& hash);
std::string RelativePath(const std::array<uint8_t, 16>& hash, Kind kind);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
/// Writes the six system kinds; `damaged` (when not kNone) applies to `damagedKind` only.
bool WriteSystem(const std::string& folder, const SystemFixture& fixture, Kind damagedKind = Kind::kSystemCore,
                 Damage damage = Damage::kNone);
bool WriteProbeSet(const std::string& folder, const ProbeSetFixture& fixture, Kind damagedKind = Kind::kProbeSetCore,
                   Damage damage = Damage::kNone);

}  // namespace gidata
