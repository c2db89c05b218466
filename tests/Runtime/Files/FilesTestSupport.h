#pragma once
// Shared helpers of the file-system tests: a front for the test, a scratch folder on disk,
// archives built in memory, and deterministic test data.

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

/// Brings a file-system front up for one test (unless the runtime already made one) and a
/// fresh scratch folder below the system's temporary folder.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetFileSystem()) {
      CreateFileSystem();
      m_OwnsFront = true;
    }
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/velto-files-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    m_Folder = buffer.data();
  }
  void TearDown() override {
    if (!m_Folder.empty()) nftw(m_Folder.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    if (m_OwnsFront) DestroyFileSystem();
  }

  /// A path inside the scratch folder.
  std::string Path(const std::string& name) const { return m_Folder + "/" + name; }
  FileSystem& Front() { return *GetFileSystem(); }

 public:
  static std::string ReadAll(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      fclose(f);
    }
    return text;
  }
  /// The names of the files in `folder` (no dot files), for replaying a kept fuzz corpus.
  static std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(dir);
    }
    return names;
  }
  static void WriteAll(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }

 protected:
  std::string m_Folder;

 private:
  static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
  bool m_OwnsFront = false;
};

/// Bytes that compress well (runs of text) or not at all (random), reproducibly.
inline std::vector<uint8_t> CompressibleBytes(size_t size, uint32_t seed = 1) {
  std::vector<uint8_t> bytes(size);
  std::mt19937 random(seed);
  static const char* kWords[] = {"archive ", "block ", "stream ", "node ", "velto ", "data ", "\n"};
  size_t i = 0;
  while (i < size) {
    const char* word = kWords[random() % 7];
    for (const char* c = word; *c && i < size; ++c) bytes[i++] = uint8_t(*c);
  }
  return bytes;
}

inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 7) {
  std::vector<uint8_t> bytes(size);
  std::mt19937 random(seed);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

/// Big-endian byte builder for hand-made archives.
struct ByteWriter {
  std::vector<uint8_t> bytes;
  ByteWriter& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  ByteWriter& U16(uint16_t v) { return U8(uint8_t(v >> 8)).U8(uint8_t(v)); }
  ByteWriter& U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
  ByteWriter& U64(uint64_t v) { return U32(uint32_t(v >> 32)).U32(uint32_t(v)); }
  ByteWriter& Text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return U8(0);
  }
  ByteWriter& Raw(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return *this;
  }
  ByteWriter& Raw(const std::vector<uint8_t>& data) { return Raw(data.data(), data.size()); }
  ByteWriter& Zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  size_t size() const { return bytes.size(); }
};
