#pragma once
// One fuzz input drives the stream converter as a download would: a control prefix chooses
// the mode, the target type and the piece sizes the bytes arrive in; the rest is the archive.
// Whatever the bytes, the conversion must end without a crash, a leak or a hang, and a
// rewrite that succeeds must read back to the data whose CRC it reported.
//
// Control prefix: byte 0 bit 0 = worker thread, bit 1 = LZ4 chunks (else one stored block);
// byte 1 = number n of piece sizes (0 counts as 1, at most 16); n big-endian u16 sizes (0
// stands for 65537), used in turn until the archive bytes are all fed.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Files/ArchiveStorageConverter.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/MemoryFileSystem.h"

namespace velto_fuzz {

// Accepts what fits the budget, written into the memory file system.
class ConverterFuzzListener final : public IArchiveStorageConverterListener {
 public:
  static constexpr const char* kPath = "mem:/fuzz-converted";
  static constexpr uint64_t kSpaceBudget = 8u << 20;  // a loader's cache-space check, in small
  explicit ConverterFuzzListener(int32_t target) : m_Target(target) {}
  bool OnArchiveHeader(ArchiveStorageConverter& converter, ArchiveStorageReader&) override {
    if (converter.GetRequiredSpace() > kSpaceBudget || converter.GetTotalSize() > kSpaceBudget) return false;
    return converter.OpenDestination(kPath, m_Target, 0x20000);
  }
  bool OnArchiveDirectory(ArchiveStorageConverter&, ArchiveStorageReader&) override { return true; }

 private:
  int32_t m_Target;
};

// The CRC of the data space of the archive at `path`; false when it does not read whole.
inline bool DataSpaceCrc(const char* path, uint32_t& crc) {
  ArchiveStorageReader* reader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
  bool ok = reader->InitializeFromPath(path, 0) == 0;
  if (ok) {
    std::vector<uint8_t> buffer(65536);
    uint32_t running = CRC32Begin();
    for (uint64_t done = 0; ok && done < reader->GetDataSize();) {
      uint64_t count = 0;
      ok = reader->Read(done, buffer.size(), buffer.data(), &count) && count > 0;
      running = CRC32Update(running, buffer.data(), size_t(count));
      done += count;
    }
    crc = CRC32End(running);
    reader->CloseFile();
  }
  reader->Release();
  return ok;
}

}  // namespace velto_fuzz

/// False only when a conversion reported success for an archive that does not read back.
inline bool FuzzArchiveConverter(const uint8_t* data, size_t size) {
  if (size < 2) return true;
  const bool worker = (data[0] & 1) != 0;
  const int32_t target = (data[0] & 2) ? kArchiveCompressionLz4 : kArchiveCompressionNone;
  size_t pieceCount = data[1] == 0 ? 1 : data[1] > 16 ? 16 : data[1];
  std::vector<size_t> pieces;
  size_t at = 2;
  for (size_t i = 0; i < pieceCount && at + 2 <= size; ++i, at += 2) {
    size_t piece = size_t(data[at]) << 8 | data[at + 1];
    pieces.push_back(piece ? piece : 65537);
  }
  if (pieces.empty()) pieces.push_back(1);
  const std::vector<uint8_t> archive(data + at, data + size);
  FileSystem& front = *GetFileSystem();
  if (front.FindHandler(velto_fuzz::ConverterFuzzListener::kPath) != front.GetMemoryFileSystem())
    front.MountMemoryFileSystem();

  bool consistent = true;
  {
    velto_fuzz::ConverterFuzzListener listener(target);
    ArchiveStorageConverter converter(&listener, worker);
    int result = 0;
    for (size_t done = 0, turn = 0; done < archive.size() && result >= 0; ++turn) {
      size_t piece = std::min(pieces[turn % pieces.size()], archive.size() - done);
      result = converter.FeedData(archive.data() + done, piece);
      done += piece;
    }
    uint32_t crc = 0;
    if (result >= 0 && converter.Finish(&crc) && crc != 0) {
      uint32_t readBack = 0;
      consistent = velto_fuzz::DataSpaceCrc(velto_fuzz::ConverterFuzzListener::kPath, readBack) && readBack == crc;
    }
  }
  DeletePath(velto_fuzz::ConverterFuzzListener::kPath, false);
  return consistent;
}
