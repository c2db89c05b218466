/*
 * Builds deterministic test data from a seed, encodes it into eight binary layouts and writes each
 * one as a file named after the fixture's id. A fixture goes through the matching encoder, which
 * appends fields to a growing byte buffer, then through ApplyDamage if its kind was picked for
 * damage, and WriteFile puts the result on disk. No state is shared between calls, so the same
 * seed and sizes give the same bytes. Multi-byte values are copied straight from memory, in the
 * host's byte order.
 */
#include "tools/GIDataWriter/GIDataWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace gidata {
namespace {

constexpr uint32_t kMagic = 0xAD105174u;
constexpr uint16_t kPlatformNeo = 5;

struct Bytes {
  std::vector<uint8_t> data;
  // T must be trivially copyable and free of padding. Its type sets the number of bytes written,
  // which is why callers cast literals, as in uint32_t(16).
  template <class T>
  void Put(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    data.insert(data.end(), p, p + sizeof(T));
  }
  void PutBytes(const void* source, size_t size) {
    const auto* p = static_cast<const uint8_t*>(source);
    data.insert(data.end(), p, p + size);
  }
  // Eight header bytes come first: type, platform and a signed payload length that excludes the
  // header. Four points of 28 bytes thus take 8 + 112 = 120 bytes.
  void Block(uint16_t type, const std::vector<uint8_t>& payload) {
    Put(type);
    Put(kPlatformNeo);
    Put(int32_t(payload.size()));
    PutBytes(payload.data(), payload.size());
  }
};

template <class T>
std::vector<uint8_t> AsBytes(const std::vector<T>& values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

std::vector<uint8_t> Filler(size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t(seed + i * 7);
  return out;
}

// Must match the encoders that write the magic number first, since ApplyDamage looks for the
// version at byte 4 of these kinds.
bool IsContainer(Kind kind) {
  return kind == Kind::kInputWorkspace || kind == Kind::kMaterialData || kind == Kind::kSystemCore ||
         kind == Kind::kProbeSetCore;
}

}  // namespace

const char* KindExtension(Kind kind) {
  switch (kind) {
    case Kind::kInputWorkspace: return "iws.neo";
    case Kind::kVisibility: return "vis";
    case Kind::kMaterialData: return "caw";
    case Kind::kSystemCore: return "rsc.neo";
    case Kind::kRGBXTexture: return "rgb";
    case Kind::kChartMap: return "ecm";
    case Kind::kProbeSetCore: return "rpc.neo";
    case Kind::kProbePositions: return "pos";
  }
  return "";
}

SystemFixture MakeSystemFixture(uint32_t seed, int32_t width, int32_t height) {
  SystemFixture f;
  // Each byte wraps at 256: seed 1 gives 32, 49, 66 and so on. Seeds 0 to 255 give distinct ids,
  // and so distinct paths.
  for (int i = 0; i < 16; ++i) f.id[size_t(i)] = uint8_t(seed * 31 + uint32_t(i) * 17 + 1);
  f.width = width;
  f.height = height;
  // One point per 2 x 2 texel block, on the xz plane facing +y.
  const int32_t columns = (width + 1) / 2, rows = (height + 1) / 2;
  // Rounding up gives an odd last column or row its own points. Points are stored row by row, the
  // order the texel indices below count on, and clusters alternate like a chessboard.
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      f.points.push_back(Point{{float(c), 0.0f, float(r)}, {0.0f, 1.0f, 0.0f}, (r + c) % 2});
  // Integer halves pick the texel's block: at width 4 there are 2 columns, so texel (3, 2) maps to
  // 1 * 2 + 1 = point 3.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) f.texelPoints.push_back((y / 2) * columns + x / 2);
  for (int k = 0; k < 2; ++k) {
    std::array<uint8_t, 32> key{};
    for (int i = 0; i < 32; ++i) key[size_t(i)] = uint8_t(seed + uint32_t(k) * 101 + uint32_t(i));
    f.clusterKeys.push_back(key);
    f.clusterAlbedo.push_back({uint8_t(k ? 128 : 255), uint8_t(k ? 255 : 200), 255, 255});
  }
  f.visibility = Filler(40, uint8_t(seed));
  for (int32_t i = 0; i < f.rgbxWidth * f.rgbxHeight; ++i) f.rgbxTexels.push_back(0xff000000u | uint32_t(seed + i));
  for (int32_t i = 0; i < f.chartWidth * f.chartHeight; ++i) f.chartValues.push_back(uint32_t(i % 2));
  return f;
}

ProbeSetFixture MakeProbeSetFixture(uint32_t seed, int32_t probeCount) {
  ProbeSetFixture f;
  // Consecutive bytes step by 29 here and by 17 in a system's id, so the two sorts of fixture
  // can't share an id.
  for (int i = 0; i < 16; ++i) f.id[size_t(i)] = uint8_t(seed * 13 + uint32_t(i) * 29 + 3);
  f.probeCount = probeCount;
  for (int32_t i = 0; i < probeCount; ++i) f.positions.push_back({float(i), 1.0f, float(seed % 7), 0.0f});
  return f;
}

std::vector<uint8_t> EncodeSystemFile(const SystemFixture& f, Kind kind) {
  Bytes b;
  switch (kind) {
    case Kind::kInputWorkspace: {
      b.Put(kMagic);
      b.Put(uint32_t(16));
      b.PutBytes(f.id.data(), 16);
      b.Block(1, AsBytes(f.points));
      for (uint16_t type = 2; type <= 5; ++type) b.Block(type, Filler(8 * type, uint8_t(type)));
      break;
    }
    case Kind::kVisibility:
      b.Put(int32_t(f.visibility.size()));
      b.PutBytes(f.visibility.data(), f.visibility.size());
      break;
    case Kind::kMaterialData: {
      b.Put(kMagic);
      b.Put(uint32_t(11));
      b.PutBytes(f.id.data(), 16);
      b.Block(1, Filler(24, 9));
      std::vector<uint8_t> keys, albedo;
      for (const auto& key : f.clusterKeys) keys.insert(keys.end(), key.begin(), key.end());
      for (const auto& colour : f.clusterAlbedo) albedo.insert(albedo.end(), colour.begin(), colour.end());
      b.Block(2, keys);
      b.Block(3, albedo);
      break;
    }
    case Kind::kSystemCore: {
      b.Put(kMagic);
      b.Put(uint32_t(36));
      // The fields sit at fixed offsets in a 48-byte header, and bytes 28 to 47 stay zero.
      uint8_t header[48] = {};
      std::memcpy(header, f.id.data(), 16);
      const int32_t pointCount = int32_t(f.points.size());
      std::memcpy(header + 16, &f.width, 4);
      std::memcpy(header + 20, &f.height, 4);
      std::memcpy(header + 24, &pointCount, 4);
      b.PutBytes(header, sizeof(header));
      b.Block(1, AsBytes(f.texelPoints));
      b.Block(2, Filler(32, 2));
      b.Block(3, Filler(f.coreSkippedBlockLength, 3));
      break;
    }
    case Kind::kRGBXTexture: {
      Bytes body;
      body.Put(uint32_t(f.rgbxWidth));
      body.Put(uint32_t(f.rgbxHeight));
      body.Put(uint32_t(0));
      body.PutBytes(f.rgbxTexels.data(), f.rgbxTexels.size() * 4);
      b.PutBytes("FORM", 4);
      // Counts what follows this field: the RTEX tag (4), the BODY tag and length (8) and the
      // body. A 2 x 2 texture has a body of 12 + 16 = 28 bytes, so this is 40.
      b.Put(uint32_t(4 + 8 + body.data.size()));
      b.PutBytes("RTEX", 4);
      b.PutBytes("BODY", 4);
      b.Put(uint32_t(body.data.size()));
      b.PutBytes(body.data.data(), body.data.size());
      break;
    }
    case Kind::kChartMap:
      b.Put(f.chartWidth);
      b.Put(f.chartHeight);
      b.PutBytes(f.chartValues.data(), f.chartValues.size() * 4);
      break;
    default: break;
  }
  return b.data;
}

std::vector<uint8_t> EncodeProbeSetFile(const ProbeSetFixture& f, Kind kind) {
  Bytes b;
  if (kind == Kind::kProbeSetCore) {
    b.Put(kMagic);
    b.Put(uint32_t(29));
    uint8_t header[128] = {};
    std::memcpy(header, f.id.data(), 16);
    std::memcpy(header + 16, &f.probeCount, 4);
    b.PutBytes(header, sizeof(header));
    for (uint16_t type = 1; type <= 6; ++type) b.Block(type, Filler(size_t(f.probeCount) * 4 * type, uint8_t(type)));
  } else if (kind == Kind::kProbePositions) {
    b.Put(uint32_t(f.positions.size()));
    b.PutBytes(f.positions.data(), f.positions.size() * 16);
  }
  return b.data;
}

std::vector<uint8_t> ApplyDamage(std::vector<uint8_t> bytes, Kind kind, Damage damage) {
  if (damage == Damage::kTruncated) {
    bytes.resize(bytes.size() > 1 ? bytes.size() / 2 : 0);
  } else if (damage == Damage::kWrongVersion) {
    // Kinds without a version field have their first four bytes changed instead: a visibility
    // length of 40 becomes 65576, far more than the file holds.
    const size_t at = IsContainer(kind) ? 4 : 0;
    if (bytes.size() >= at + 4) {
      uint32_t version = 0;
      std::memcpy(&version, bytes.data() + at, 4);
      // Containers: the next version; the rest: a leading field that no longer fits.
      version = IsContainer(kind) ? version + 1 : version + 0x10000u;
      std::memcpy(bytes.data() + at, &version, 4);
    }
  }
  return bytes;
}

std::string HashHex(const std::array<uint8_t, 16>& hash) {
  std::string out;
  char digits[3];
  for (uint8_t byte : hash) {
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    out += digits;
  }
  return out;
}

std::string RelativePath(const std::array<uint8_t, 16>& hash, Kind kind) {
  const std::string hex = HashHex(hash);
  return hex.substr(0, 2) + "/" + hex + "." + KindExtension(kind);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code error;
  // A failure here isn't checked, as fopen below then fails and the caller gets false.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write, and its result catches
  // data that fails to flush.
  return std::fclose(file) == 0 && ok;
}

bool WriteSystem(const std::string& folder, const SystemFixture& fixture, Kind damagedKind, Damage damage) {
  bool ok = true;
  for (Kind kind : {Kind::kInputWorkspace, Kind::kVisibility, Kind::kMaterialData, Kind::kSystemCore,
                    Kind::kRGBXTexture, Kind::kChartMap}) {
    std::vector<uint8_t> bytes = EncodeSystemFile(fixture, kind);
    if (kind == damagedKind) bytes = ApplyDamage(std::move(bytes), kind, damage);
    // WriteFile stands before && ok, so the remaining files are still written after one fails.
    ok = WriteFile(folder + "/" + RelativePath(fixture.id, kind), bytes) && ok;
  }
  return ok;
}

bool WriteProbeSet(const std::string& folder, const ProbeSetFixture& fixture, Kind damagedKind, Damage damage) {
  bool ok = true;
  for (Kind kind : {Kind::kProbeSetCore, Kind::kProbePositions}) {
    std::vector<uint8_t> bytes = EncodeProbeSetFile(fixture, kind);
    if (kind == damagedKind) bytes = ApplyDamage(std::move(bytes), kind, damage);
    ok = WriteFile(folder + "/" + RelativePath(fixture.id, kind), bytes) && ok;
  }
  return ok;
}

}  // namespace gidata
