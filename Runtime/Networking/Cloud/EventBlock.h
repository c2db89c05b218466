#pragma once
// The unit in which a cloud service keeps, archives and sends analytics events: queued events
// (CloudEvent) under one session header. A block is archived as one folder of the archive
// folder, named "<id>.<8 hex digits of the header's hash>", holding "e" (the events, one line
// each, "(<flags>)" before the text when the flags are not 0), "s" (the session header), "g"
// (the routing key, when there is one) and "d" (the sent marker: the events were delivered
// and the folder only awaits deletion). The block also writes the two JSON bodies the
// dispatcher posts.
//
// Blocks are used by the producer's and the dispatcher's jobs on the service's scheduler
// thread; the in-use and taken flags decide which side owns one.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace VeltoEngine::CloudWebService {

class SessionEventHandler;

/// One queued analytics event: JSON text from the managed client and its flags (bit 0 send
/// now, bit 1 persist now; other bits are carried along). Reference counted, label
/// "CloudService".
class CloudEvent {
 public:
  static CloudEvent* Create(std::string text, uint32_t flags);
  void AddRef() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
  void Release();

  std::string text;
  uint32_t flags = 0;
  SessionEventHandler* owner = nullptr;

 private:
  std::atomic<int32_t> m_RefCount{1};
};

/// Events in queue order, each holding one reference.
class CloudEventList {
 public:
  CloudEventList() = default;
  CloudEventList(const CloudEventList&) = delete;
  CloudEventList& operator=(const CloudEventList&) = delete;
  ~CloudEventList() { Clear(); }

  void Add(CloudEvent* event);
  void Clear();
  /// Releases and removes the first min(n, size) events.
  void RemoveFirst(size_t n);
  /// One archived line: "(<flags>)<text>" or the text alone; an empty line adds nothing.
  void ParseLine(const char* line, size_t length);
  /// "[" the first n non-empty texts joined by "," "]"; answers how many were written.
  size_t WriteJsonArray(size_t n, std::string& out) const;

  size_t size() const { return m_Events.size(); }
  bool empty() const { return m_Events.empty(); }
  CloudEvent* operator[](size_t i) const { return m_Events[i]; }

 private:
  std::vector<CloudEvent*> m_Events;
};

/// The folder name of a block: "<id>.<8 lowercase hex digits>", the digits the low 32 bits of
/// the first half of the session header's SpookyHash V2 (both seeds 0x12345678).
std::string MakeBlockFolderName(uint64_t id, const std::string& sessionHeader);

class EventBlock {
 public:
  EventBlock() = default;
  EventBlock(const EventBlock&) = delete;
  EventBlock& operator=(const EventBlock&) = delete;

  /// Empties everything but the folder, the owner and the slot.
  void Reset();
  /// Appends the event; the first one gives the block its id. Always true.
  bool AddEvent(CloudEvent* event);
  void RemoveFirstEvents(size_t n);

  /// Writes the block's folder ("e", "s" and, with a key, "g"); false when the folder cannot
  /// be made or neither "e" nor "s" was written (the block then stays dirty).
  bool Write();
  /// Reads the archived folder `name` with the work buffer (files are read in chunks of the
  /// buffer's size); true when the events or the session header were read.
  bool Load(const std::string& name, char* buffer, size_t bufferSize);
  bool HasSentMarker(const std::string& name) const;
  void WriteSentMarker(const std::string& name) const;
  /// Deletes the folder `name`, recording what stood in the way; true when it is gone.
  bool DeleteFolder(const std::string& name);

  /// The batch body over the first n events; answers the events written (0 for n = 0, the
  /// body then left unchanged).
  size_t WriteBatchBody(size_t n, const std::string& headerKey, const std::string& eventsKey, std::string& body) const;
  /// The report sent when a sent block's folder could not be deleted.
  void WriteDeleteFailureBody(const std::string& headerKey, const std::string& eventsKey, std::string& body) const;

  /// The id, created time and counter of the first event, when the block has none yet.
  void EnsureId();
  /// The timer stamp: the slot in the low 16 bits, the creation time in the high 32.
  uint64_t GetStamp() const { return (uint64_t(created) << 32) | slot; }
  std::string GetPath(const std::string& name) const;

  std::string folder;
  std::string name;
  SessionEventHandler* owner = nullptr;
  std::string key;
  std::string sessionHeader;
  CloudEventList events;
  bool inUse = false;
  bool dirty = false;
  bool taken = false;
  bool timerArmed = false;
  bool timerExpired = false;
  uint64_t id = 0;
  uint16_t slot = 0;
  uint32_t created = 0;
  uint16_t counter = 0;
  bool eDeleted = false, eLocked = false, sDeleted = false, sLocked = false;

  /// How the folder a failed deletion left is named in the report: relative to this prefix
  /// when it begins with it (the persistent data path), else whole.
  static void SetReportPathPrefix(const std::string& prefix);

 private:
  void RecordDeleteFailure(const std::string& path);
};

/// Splits archived event text into lines across chunk borders; each complete line goes to
/// the list. What `EventBlock::Load` uses, open for the fuzz entry.
class ArchiveLineReader {
 public:
  explicit ArchiveLineReader(CloudEventList& list) : m_List(list) {}
  void Feed(const char* bytes, size_t length);

 private:
  CloudEventList& m_List;
  std::string m_Partial;
};

/// Reads `path` in chunks of the buffer's size into the list; true when the file opened, was
/// not empty and was read whole.
bool ReadBlockEventsFile(const std::string& path, char* buffer, size_t bufferSize, CloudEventList& list);

}  // namespace VeltoEngine::CloudWebService
