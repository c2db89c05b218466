#pragma once
// One fuzz input: the bytes are taken as an archive in memory; its header, blocks info and
// directory are read, and, when that succeeds, the data of every node and the start of the
// data space. Whatever the bytes, this must end without a crash, a leak or a hang.

#include <cstdint>
#include <vector>

#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/MemoryFileStream.h"

inline void FuzzArchiveReader(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  ArchiveStorageReader* reader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
  FileEntry entry = CreateMemoryFileEntry(kMemFile, kFileOpenRead, bytes.data(), bytes.size(), false);
  if (reader->Initialize(entry, 0) == 0) {
    std::vector<uint8_t> buffer(65536);
    uint64_t budget = 8u << 20;  // bytes read per input at most, so that inputs stay quick
    uint64_t count = 0;
    reader->Read(0, buffer.size(), buffer.data(), &count);
    for (const ArchiveNode& node : reader->GetNodes()) {
      for (uint64_t done = 0; done < node.m_Size && budget > 0;) {
        uint64_t part = node.m_Size - done < buffer.size() ? node.m_Size - done : buffer.size();
        if (!reader->Read(node.m_Offset + done, part, buffer.data(), &count) || count == 0) break;
        done += count;
        budget -= count < budget ? count : budget;
      }
    }
    reader->CloseFile();
  }
  reader->Release();
}
