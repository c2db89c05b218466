#include "Runtime/Files/ArchiveStorageConverter.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/ArchiveWriter.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/MemoryFileStream.h"
#include "Runtime/Files/RingBufferMemoryFileData.h"

namespace {
constexpr uint64_t kPlainCopyPart = 0x8000;
}  // namespace

ArchiveStorageConverter::ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool useWorker)
    : m_Listener(listener), m_UseWorker(useWorker) {
  m_Incoming = NewWithLabel<RingBufferMemoryFileData>(kMemFile, kMemFile, kIncomingBlockSize);
  m_IncomingFile = NewWithLabel<MemoryFile>(kMemFile, kMemFile, m_Incoming, kFileOpenRead);
}

ArchiveStorageConverter::~ArchiveStorageConverter() {
  m_InputFinished.store(true);
  StopWorker();
  DeleteWithLabel(m_PlainCopyFile, kMemFile);
  DeleteWithLabel(m_Writer, kMemFile);
  if (m_Reader) {
    m_Reader->CloseFile();
    m_Reader->Release();
  }
  DeleteWithLabel(m_IncomingFile, kMemFile);
  m_Incoming->Release();
}

void ArchiveStorageConverter::StopWorker() {
  if (!m_Worker.IsRunning() && m_Worker.GetThreadHandle() == 0) return;
  m_Worker.SignalQuit();
  m_DataArrived.Signal();
  m_Worker.WaitForExit(true);
}

int ArchiveStorageConverter::FeedData(const void* bytes, uint64_t length) {
  if (m_InputFinished.load()) return -1;  // the stream has ended
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  // Fed up to the end of one store block at a time: each part waits for room at most once,
  // and a worker that waits for data hears of every part even while the store holds this
  // feed back.
  uint64_t done = 0;
  while (done < length) {
    uint64_t received = m_BytesReceived.load();
    uint64_t part = std::min<uint64_t>(length - done, kIncomingBlockSize - received % kIncomingBlockSize);
    uint64_t written = m_Incoming->Write(received, part, in + done);
    m_BytesReceived.fetch_add(written);
    if (m_UseWorker) m_DataArrived.Signal();
    if (written < part) return -1;
    done += part;
  }
  if (!m_UseWorker) return Step();
  if (m_WorkerFailed.load()) return -1;
  if (m_Worker.GetThreadHandle() == 0) m_Worker.Run(&WorkerEntry, this, 0, -1);
  return 0;
}

void* ArchiveStorageConverter::WorkerEntry(void* self) {
  static_cast<ArchiveStorageConverter*>(self)->WorkerLoop();
  return nullptr;
}

void ArchiveStorageConverter::WorkerLoop() {
  while (!m_Worker.IsQuitSignaled()) {
    int result = Step();
    if (result < 0) {
      m_WorkerFailed.store(true);
      m_Incoming->ReleaseBefore(m_Incoming->GetSize());  // frees a feed that waits for room
      m_Incoming->SetBlocking(false);
      return;
    }
    // Nothing more can be done with what has arrived: sleep until the next block (or the
    // end). A reader that needs more than the store's bound lets the feeder add a block.
    if (result == 1) m_Incoming->WakeWriterIfFull();
    if (result == 0) m_Incoming->SetBlocking(false);  // all converted: bytes past the end need no throttle
    m_DataArrived.WaitForSignal();
  }
}

int ArchiveStorageConverter::ParseHeader() {
  if (m_HeaderBytesNeeded == 0) {
    if (m_BytesReceived.load() <= 12) return 1;
    m_IncomingFile->Seek(0, kSeekBegin);
    ArchiveHeader header;
    ArchiveBlocksInfo blocks;
    int result;
    {
      FileAccessor file;
      file.Open(CreateMemoryFileStream(kMemTempAlloc, m_IncomingFile, false), kFileOpenRead);
      result = ReadArchiveSignature(file, header);
      if (result != 0) {
        result = -1;
      } else if (header.IsLegacyArchive()) {
        result = -1;  // needs to seek around the whole file: not a stream format
      } else if (header.IsLegacyWeb() || header.IsLegacyRaw()) {
        result = ReadLegacyWebHeader(file, header, blocks);
      } else {
        result = ReadVeltoFSHeader(file, header);
      }
      file.Close();
    }
    if (result != 0) return result;
    m_HeaderBytesNeeded = header.GetBlocksInfoEnd();
    if (m_HeaderBytesNeeded == 0) return 1;
  }
  if (m_BytesReceived.load() < m_HeaderBytesNeeded) return 1;

  m_IncomingFile->Seek(0, kSeekBegin);
  ArchiveStorageReader* reader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
  int result = reader->Initialize(CreateMemoryFileStream(kMemFile, m_IncomingFile, false), 0);
  if (result != 0) {
    reader->Release();
    return result;
  }
  m_Reader = reader;
  m_ReleasedUpTo = m_IncomingFile->Position();
  m_BytesConverted.store(0);
  m_BytesToConvert.store(m_Reader->GetDataSize());
  m_HeaderParsed.store(true);
  // Throttle the feeder only when a worker consumes: a feed that converts inline would
  // wait for itself.
  if (m_UseWorker) m_Incoming->SetBlocking(true);
  return 0;
}

int ArchiveStorageConverter::Step() {
  if (!m_HeaderParsed.load()) {
    int result = ParseHeader();
    if (result != 0) return result;
    if (!m_Listener || !m_Listener->OnArchiveHeader(*this, *m_Reader)) return -1;
  }
  if (!m_DirectoryAnnounced && m_Reader->IsDirectoryReady()) {
    m_DirectoryAnnounced = true;
    if (!m_Listener->OnArchiveDirectory(*this, *m_Reader)) return -1;
  }
  if (m_PlainCopyFile) {
    m_CopyBuffer.resize_uninitialized(size_t(kPlainCopyPart));
    const uint64_t total = m_BytesToConvert.load();
    while (m_BytesConverted.load() < total) {
      uint64_t converted = m_BytesConverted.load();
      uint64_t part = std::min(total - converted, kPlainCopyPart);
      uint64_t got = 0;
      if (!m_IncomingFile->ReadAt(converted, part, m_CopyBuffer.data(), &got)) return -1;
      if (got == 0) return 1;
      uint64_t put = 0;
      if (!m_PlainCopyFile->Write(got, m_CopyBuffer.data(), &put) || put != got) return -1;
      m_BytesConverted.store(converted + got);
      // Everything before the copied end has gone to the destination.
      m_ReleasedUpTo = converted + got;
      m_Incoming->ReleaseBefore(m_ReleasedUpTo);
    }
    return 0;
  }
  if (m_Writer) {
    m_CopyBuffer.resize_uninitialized(m_ChunkSize);
    const uint64_t total = m_BytesToConvert.load();
    while (m_BytesConverted.load() < total) {
      uint64_t converted = m_BytesConverted.load();
      // A whole compressed block is decoded only once all its stored bytes are in: a read
      // that reached into it early would consume bytes that the decode needs again.
      uint64_t readable = m_Reader->GetReadableEnd(converted, m_BytesReceived.load());
      if (readable <= converted) return 1;
      uint64_t part = std::min<uint64_t>(std::min(total, readable) - converted, m_ChunkSize);
      uint64_t got = 0;
      if (!m_Reader->Read(converted, part, m_CopyBuffer.data(), &got)) return -1;
      if (got == 0) return 1;
      if (!m_Writer->WriteData(m_CopyBuffer.data(), got)) return -1;
      m_BytesConverted.store(converted + got);
      if (!m_DirectoryAnnounced && m_Reader->IsDirectoryReady()) {
        // A directory inside the stream is announced as soon as it has been decoded.
        m_DirectoryAnnounced = true;
        if (!m_Listener->OnArchiveDirectory(*this, *m_Reader)) return -1;
      }
      ReleaseConsumed();
    }
    return 0;
  }
  return -1;
}

void ArchiveStorageConverter::ReleaseConsumed() {
  // Only bytes below the first block not yet decoded are done with, except in a streamed
  // block under way: its decoder keeps what it has loaded, so all that it read is done.
  const uint64_t converted = m_BytesConverted.load();
  uint64_t releasable = m_Reader->GetBlockFilePosition(converted);
  if (converted >= m_Reader->GetDataSize() || m_Reader->IsInsideStreamedBlock(converted))
    releasable = std::max(releasable, m_IncomingFile->Position());
  m_ReleasedUpTo = releasable;
  m_Incoming->ReleaseBefore(m_ReleasedUpTo);
}

bool ArchiveStorageConverter::OpenDestination(const char* path, int32_t targetType, uint32_t chunkSize) {
  if (m_PlainCopyFile || m_Writer || !m_Reader) return false;
  bool rewrite = false;
  for (const ArchiveBlock& block : m_Reader->GetBlocksInfo().m_Blocks) {
    int32_t type = block.GetCompression();
    if (type != kArchiveCompressionNone && block.IsStreamed()) rewrite = true;
    if (targetType == kArchiveCompressionLz4) {
      if (type == kArchiveCompressionLzma || type > kArchiveCompressionLz4HC) rewrite = true;
    } else if (type != targetType) {
      rewrite = true;
    }
  }
  if (rewrite) {
    ArchiveWriter* writer = NewWithLabel<ArchiveWriter>(kMemFile);
    bool ok = writer->Open(path, false, false) &&
              (targetType == kArchiveCompressionNone ? writer->BeginStreamedBlock(kArchiveCompressionNone, 1)
                                                     : writer->BeginChunkedBlocks(targetType, 1, chunkSize));
    if (!ok || (targetType != kArchiveCompressionNone && chunkSize == 0)) {
      DeleteWithLabel(writer, kMemFile);
      return false;
    }
    m_Writer = writer;
    m_ChunkSize = targetType == kArchiveCompressionNone ? (chunkSize ? chunkSize : 0x20000) : chunkSize;
    return true;
  }
  FileAccessor* file = NewWithLabel<FileAccessor>(kMemFile);
  if (!file->OpenPath(path, kFileOpenWrite)) {
    char message[2048];
    snprintf(message, sizeof message, "Unable to open archive file for writing: '%s'", path);
    ErrorString(message);
    DeleteWithLabel(file, kMemFile);
    return false;
  }
  m_PlainCopyFile = file;
  m_BytesToConvert.store(m_Reader->GetHeader().m_TotalSize);
  return true;
}

bool ArchiveStorageConverter::Finish(uint32_t* crc) {
  m_InputFinished.store(true);
  StopWorker();
  if (m_WorkerFailed.load()) return false;
  if (Step() != 0) return false;
  if (m_PlainCopyFile) {
    bool closed = m_PlainCopyFile->Close();
    DeleteWithLabel(m_PlainCopyFile, kMemFile);
    m_PlainCopyFile = nullptr;
    if (!closed) {
      ErrorString("Failed to close archive file after conversion");
      return false;
    }
    if (crc) *crc = 0;
    return true;
  }
  if (m_Writer) {
    if (!m_Reader->IsDirectoryReady()) return false;
    for (const ArchiveNode& node : m_Reader->GetNodes())
      m_Writer->AddNode(node.m_Path.c_str(), node.m_Flags, node.m_Offset, node.m_Size);
    bool ok = m_Writer->Finalize(crc);
    DeleteWithLabel(m_Writer, kMemFile);
    m_Writer = nullptr;
    return ok;
  }
  return true;
}

const ArchiveNodeList* ArchiveStorageConverter::GetNodes() const {
  if (!m_HeaderParsed.load() || !m_Reader->IsDirectoryReady()) return nullptr;
  return &m_Reader->GetNodes();
}

uint64_t ArchiveStorageConverter::GetTotalSize() const {
  return m_HeaderParsed.load() ? m_Reader->GetHeader().m_TotalSize : 0;
}

uint64_t ArchiveStorageConverter::GetRequiredSpace() const {
  if (!m_HeaderParsed.load()) return 0;
  return m_BytesToConvert.load() + m_Reader->GetHeader().GetHeaderSize() + m_Reader->GetBlocksInfo().GetSize() +
         GetArchiveDirectorySize(m_Reader->GetNodes());
}

float ArchiveStorageConverter::GetProgress() const {
  uint64_t total = m_BytesToConvert.load();
  if (!m_HeaderParsed.load() || total == 0) return 0.0f;
  return float(double(m_BytesConverted.load()) / double(total));
}
