#pragma once
// Single-producer, single-consumer byte stream. One thread writes values and blocks into it
// and commits them; another reads them back in the same order and commits what it has
// consumed, which gives the space back to the writer. A side that finds no room (or no
// data) spins, then sleeps until the other side commits.
//
// Positions are offsets into the buffer; a lap base counts the bytes of completed laps, so
// committed totals (lap base + position) may wrap around 32 bits and are compared by
// difference. A value that would cross the end of the buffer starts the next lap at 0; the
// reader applies the same rule to the same sequence of sizes.

#include <atomic>
#include <cstdint>
#include <cstring>

class Semaphore;

class CommandRingBuffer {
 public:
  enum Mode : int32_t {
    kModeThreaded = 0,  // owned buffer, one writer thread and one reader thread
    kModeNotOwned = 1,  // caller's memory, already written (replay), or nothing yet
    kModeGrowable = 2,  // owned buffer that grows, one thread only
  };
  static constexpr uint32_t kDefaultGrowStep = 8192;
  static constexpr int32_t kDefaultSpinCount = 10000;
  static constexpr uint32_t kLargeDataMarker = 1234;

  /// Called with 1 before the thread sleeps, then with 0 and the accumulated waiting time.
  using WaitCallback = void (*)(int waiting, double totalWaitSeconds);
  /// Called on each spin round of the reader; true restarts the spin count.
  using PollCallback = bool (*)();

  CommandRingBuffer() = default;
  ~CommandRingBuffer() { Destroy(); }
  CommandRingBuffer(const CommandRingBuffer&) = delete;
  CommandRingBuffer& operator=(const CommandRingBuffer&) = delete;

  /// Allocates `size` bytes (when not 0) and resets every position; threaded mode also
  /// creates the two semaphores.
  void Create(Mode mode, uint32_t size);
  void CreateGrowable(Mode mode, uint32_t size) {
    Destroy();
    Create(mode, size);
  }
  /// A reader over `size` bytes that the caller owns and has already written (not freed).
  void InitWithBuffer(void* memory, uint32_t size);
  /// Frees what the buffer owns and returns to the constructed state.
  void Destroy();
  /// All positions and totals 0, writer limit = size (records anew into a growable buffer).
  void ResetWritePosition();
  void ResetPositions() { ResetWritePosition(); }

  Mode GetMode() const { return m_Mode; }
  uint32_t GetSize() const { return m_Size; }
  /// The writer position in growable mode, the size otherwise.
  uint32_t GetWrittenSize() const { return m_Mode == kModeGrowable ? m_Writer.position : m_Size; }
  uint8_t* GetBuffer() const { return m_Buffer; }
  uint8_t* GetData() const { return m_Buffer; }
  /// Half the size: the chunk size for the large-data operations on a live stream.
  uint32_t GetMaxChunkSize() const { return m_Size >> 1; }
  uint32_t GetHalfCapacity() const { return m_Size >> 1; }
  uint32_t GetInlineLimit() const { return m_Size >> 1; }

  void SetSpinCount(int32_t spins) { m_SpinCount = spins; }
  void SetGrowStep(uint32_t step) { m_GrowStep = step; }
  void SetReaderWaitCallback(WaitCallback callback) { m_ReaderWaitCallback = callback; }
  void SetWriterWaitCallback(WaitCallback callback) { m_WriterWaitCallback = callback; }
  void SetReaderPollCallback(PollCallback callback) { m_ReaderPollCallback = callback; }
  double GetReaderWaitTime() const { return m_ReaderWaitTime; }
  double GetWriterWaitTime() const { return m_WriterWaitTime; }

  // --- Writer side -------------------------------------------------------------------------------
  template <class T>
  void WriteValue(const T& value) {
    uint32_t start = m_Writer.position, end = start + uint32_t(sizeof(T));
    if (end > m_Writer.limit) AcquireWriteSpace(start, end);
    m_Writer.position = end;
    memcpy(m_Buffer + start, &value, sizeof(T));
  }
  /// Room for `size` bytes at a position rounded up to the alignment (when above 4),
  /// occupying the size rounded up to max(alignment, 4); valid until the next write.
  void* GetWriteDataPointer(uint32_t size, uint32_t alignment) {
    uint32_t start = AlignedStart(m_Writer.position, alignment);
    uint32_t end = start + PaddedSize(size, alignment);
    if (end > m_Writer.limit) AcquireWriteSpace(start, end);
    m_Writer.position = end;
    return m_Buffer + start;
  }
  /// Makes [start, end) writable: grows (growable mode), or wraps to the next lap and waits
  /// for the reader. Both values may move.
  void AcquireWriteSpace(uint32_t& start, uint32_t& end);
  /// Publishes everything written so far and wakes a sleeping reader.
  void CommitWrite();
  /// A block of any size in chunks (each followed by the marker 1234 and committed), so
  /// that it passes through a ring smaller than itself.
  void WriteLargeData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);
  void WakeReader();
  uint32_t GetWritePosition() const { return m_Writer.position; }

  // --- Reader side -------------------------------------------------------------------------------
  template <class T>
  T ReadValue() {
    uint32_t start = m_Reader.position, end = start + uint32_t(sizeof(T));
    if (end > m_Reader.limit) AcquireReadData(start, end);
    m_Reader.position = end;
    T value;
    memcpy(&value, m_Buffer + start, sizeof(T));
    return value;
  }
  /// The reader's mirror of GetWriteDataPointer; valid until the next CommitRead.
  const void* GetReadDataPointer(uint32_t size, uint32_t alignment) {
    uint32_t start = AlignedStart(m_Reader.position, alignment);
    uint32_t end = start + PaddedSize(size, alignment);
    if (end > m_Reader.limit) AcquireReadData(start, end);
    m_Reader.position = end;
    return m_Buffer + start;
  }
  void AcquireReadData(uint32_t& start, uint32_t& end);
  /// Gives everything read so far back to the writer and wakes it when it sleeps.
  void CommitRead();
  /// Reads a block written with WriteLargeData (into `destination`, or skips it when null),
  /// committing each chunk so that the writer can reuse the space meanwhile.
  void ReadLargeData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);
  void WakeWriter();
  uint32_t GetReadPosition() const { return m_Reader.position; }

 private:
  struct alignas(64) SideState {
    uint32_t position = 0;
    uint32_t limit = 0;
    uint32_t lapBase = 0;
  };
  struct alignas(64) Total {
    std::atomic<uint32_t> value{0};
  };

  static uint32_t AlignedStart(uint32_t position, uint32_t alignment) {
    return alignment > 4 ? (position + alignment - 1) & ~(alignment - 1) : position;
  }
  static uint32_t PaddedSize(uint32_t size, uint32_t alignment) {
    uint32_t granule = alignment > 4 ? alignment : 4;
    return (size + granule - 1) & ~(granule - 1);
  }
  // Bytes available to a side: the other side's committed total against this side's lap.
  uint32_t WriterSpace(uint32_t readTotal) const;
  uint32_t ReaderData(uint32_t writtenTotal) const;
  void SleepUntilSignalled(Semaphore* semaphore, WaitCallback callback, double& waitTime);
  void ReleaseResources();

  Mode m_Mode = kModeNotOwned;
  uint8_t* m_Buffer = nullptr;
  uint32_t m_Size = 0;
  uint32_t m_GrowStep = kDefaultGrowStep;
  int32_t m_SpinCount = kDefaultSpinCount;
  bool m_OwnsBuffer = false;
  Semaphore* m_WriterSemaphore = nullptr;
  Semaphore* m_ReaderSemaphore = nullptr;
  std::atomic<int32_t> m_WriterWaiting{0};
  std::atomic<int32_t> m_ReaderWaiting{0};
  double m_ReaderWaitTime = 0;
  double m_WriterWaitTime = 0;

  Total m_ReadTotal;
  Total m_WrittenTotal;
  SideState m_Reader;
  SideState m_Writer;

  WaitCallback m_ReaderWaitCallback = nullptr;
  WaitCallback m_WriterWaitCallback = nullptr;
  PollCallback m_ReaderPollCallback = nullptr;
};
