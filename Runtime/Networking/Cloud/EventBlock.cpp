/*
 * Gathers analytics events into blocks, archives each block as a folder on disk, reads it back and
 * builds the JSON bodies posted from it. AddEvent fixes the block's id and marks it dirty; Write
 * derives the folder name from the id and the header's hash, and Load rebuilds the events by
 * feeding file chunks through ArchiveLineReader to ParseLine. DeleteFolder must run before
 * WriteDeleteFailureBody, because the report prints the four result flags that the deletion leaves
 * behind. The block counter and the report prefix are shared by the whole process.
 */
#include "Runtime/Networking/Cloud/EventBlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "Runtime/Core/Hash/SpookyV2.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Networking/Cloud/CloudClock.h"
#include "Runtime/Networking/Cloud/CloudFileHelpers.h"

namespace VeltoEngine::CloudWebService {

namespace {

// Part of the archive format: another seed would give the same session header a different folder
// suffix.
constexpr uint64_t kHeaderHashSeed = 0x12345678;

// The process-wide block counter, 16 bits wrapping. Ids are taken on the scheduler threads of
// the services and, for a stop's close, on the main thread.
std::atomic<uint16_t> s_BlockCounter{0};

// Guards s_ReportPrefix. Readers copy the string under the lock and build their text after
// releasing it.
std::mutex s_ReportPrefixLock;
std::string s_ReportPrefix;

/// Replaces the file's whole content; it is created when missing and marked excluded from
/// backups first.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  // O_NOFOLLOW makes the open fail when the path's last component is a symbolic link, so the
  // truncation can't hit the link's target.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  SetFileFlags(path.c_str(), kNoBackupFlags, kNoBackupFlags);
  size_t done = 0;
  // write may take fewer bytes than asked, so each round resumes at done. A result of zero or less
  // ends the loop, and the size comparison at the end turns the short file into false.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  // close can report a delayed write error, so its result counts towards success too.
  const bool closed = ::close(fd) == 0;
  return done == bytes.size() && closed;
}

/// The "e" file: true when it opened and the block had at least one event.
bool WriteBlockEventsFile(const std::string& path, const CloudEventList& events) {
  std::string lines;
  for (size_t i = 0; i < events.size(); ++i) {
    const CloudEvent* event = events[i];
    // A flags-free event whose text is empty or opens with "(" would read back differently
    // without its "(0)".
    const bool ambiguous = event->text.empty() || event->text[0] == '(';
    // Flags 2 with the text {"a":1} give the line (2){"a":1}. Flags 0 with the text (5)x give
    // (0)(5)x, which ParseLine reads back as flags 0 and (5)x; without the prefix it would come
    // back as flags 5 and x.
    if (event->flags != 0 || ambiguous) lines += FormatString("(%u)", event->flags);
    lines += event->text;
    lines += '\n';
  }
  // An empty list still empties the file but answers false, so Write's success then rests on the
  // header file.
  return WriteWholeFile(path, lines) && !events.empty();
}

/// Reads a whole small file; false when it cannot be opened or is empty.
bool ReadBlockStringFile(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[2048];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, size_t(n));
  ::close(fd);
  // n is 0 at the end of the file and negative after a read error, in which case out may still
  // hold the part read before.
  return n == 0 && !out.empty();
}

// Judges by what is on disk afterwards, not by the deletion call's result, so a folder that was
// already gone counts as deleted.
bool DeleteDirectoryAndCheck(const std::string& path) {
  if (AnythingAt(path)) DeleteFileOrDirectory(CoreString(path.c_str()), true);
  return !IsFolderAt(path);
}

/// Deletes one block file: true when it is not there or went.
bool DeleteBlockFile(const std::string& path) {
  if (!AnythingAt(path)) return true;
  return ::unlink(path.c_str()) == 0;
}

/// A single line feed at the start of the file, opened for update (not truncated).
void OverwriteFirstByte(const std::string& path) {
  // There is no O_CREAT here, so a file that has vanished meanwhile is not made again.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  const char lineFeed = '\n';
  if (::write(fd, &lineFeed, 1) != 1) {
    // Nothing more to try: the report says the file stayed.
  }
  ::close(fd);
}

void AppendJsonEscaped(std::string& out, const std::string& text) {
  // Unsigned on purpose: as signed values, bytes from 0x80 up would be negative, pass the test for
  // control characters and break UTF-8 text apart.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20)
          out += FormatString("\\u%04x", c);
        else
          out += char(c);
    }
  }
}

}  // namespace

// --- CloudEvent ----------------------------------------------------------------------------------

CloudEvent* CloudEvent::Create(std::string text, uint32_t flags) {
  // A line break inside an event would split its archived line in two.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  // The count starts at 1, and that reference belongs to the caller, who has to release it or hand
  // it on.
  CloudEvent* event = NewWithLabel<CloudEvent>(kMemCloudService);
  event->text = std::move(text);
  event->flags = flags;
  return event;
}

void CloudEvent::Release() {
  // fetch_sub answers the count before the decrement, so 1 means the last reference went. The
  // acquire-release order makes the other holders' writes visible before the delete.
  if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) DeleteWithLabel(this, kMemCloudService);
}

// --- CloudEventList ------------------------------------------------------------------------------

void CloudEventList::Add(CloudEvent* event) {
  // The list takes a reference of its own; the caller keeps the one it had.
  event->AddRef();
  m_Events.push_back(event);
}

void CloudEventList::Clear() {
  for (CloudEvent* event : m_Events) event->Release();
  m_Events.clear();
}

void CloudEventList::RemoveFirst(size_t n) {
  // Without this clamp an n above the size would index and erase past the end of the vector.
  n = std::min(n, m_Events.size());
  for (size_t i = 0; i < n; ++i) m_Events[i]->Release();
  m_Events.erase(m_Events.begin(), m_Events.begin() + std::ptrdiff_t(n));
}

void CloudEventList::ParseLine(const char* line, size_t length) {
  if (length == 0) return;
  const std::string text(line, length);
  uint32_t flags = 0;
  std::string body = text;
  // The flags prefix is "(" then one to ten digits fitting 32 bits then ")"; anything else is text.
  if (text[0] == '(') {
    // Ten digits reach 9999999999, which overflows 32 bits but not 64, so the range test below
    // sees the true value.
    uint64_t value = 0;
    size_t at = 1;
    while (at < text.size() && at <= 10 && text[at] >= '0' && text[at] <= '9')
      value = value * 10 + uint64_t(text[at++] - '0');
    // (3)x gives flags 3 and the text x. ()x has no digit and (4294967296)x is one above the
    // 32-bit limit, so both stay text in full, parentheses included.
    if (at > 1 && at < text.size() && text[at] == ')' && value <= 0xFFFFFFFFu) {
      flags = uint32_t(value);
      body = text.substr(at + 1);
    }
  }
  CloudEvent* event = CloudEvent::Create(std::move(body), flags);
  m_Events.push_back(event);  // the new event's own reference is the list's
}

// Texts are inserted without quotes, so each must already be a JSON value. n limits the events
// looked at, and skipped empty ones use up their place: the texts {}, empty, {} with n = 3 give
// [{},{}] and the result 2.
size_t CloudEventList::WriteJsonArray(size_t n, std::string& out) const {
  out += '[';
  size_t written = 0;
  const size_t count = std::min(n, m_Events.size());
  for (size_t i = 0; i < count; ++i) {
    const std::string& text = m_Events[i]->text;
    if (text.empty()) continue;
    // Tests written rather than i, so that a skipped empty text at the front leaves no leading
    // comma.
    if (written) out += ',';
    out.append(text.c_str());  // up to its first zero byte
    ++written;
  }
  out += ']';
  return written;
}

// --- EventBlock ----------------------------------------------------------------------------------

std::string MakeBlockFolderName(uint64_t id, const std::string& sessionHeader) {
  uint64_t first = kHeaderHashSeed, second = kHeaderHashSeed;
  // Hash128 reads its seeds from these two variables and overwrites them with the two halves of
  // the hash.
  SpookyHash::Hash128(sessionHeader.data(), sessionHeader.size(), &first, &second);
  // The hex part is padded to eight digits: id 170000000000007 with the low half 0xab gives
  // 170000000000007.000000ab.
  return FormatString("%llu.%08x", static_cast<unsigned long long>(id), static_cast<unsigned>(first & 0xFFFFFFFFu));
}

void EventBlock::SetReportPathPrefix(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(s_ReportPrefixLock);
  s_ReportPrefix = prefix;
}

void EventBlock::Reset() {
  name.clear();
  key.clear();
  sessionHeader.clear();
  events.Clear();
  // Clearing inUse is what gives the slot back to the producer's AcquireBlock, so nobody may still
  // be using the block at this point.
  inUse = dirty = taken = timerArmed = timerExpired = false;
  // Zero stands for "no id", so the next event added gets a new id through EnsureId.
  id = 0;
  created = 0;
  counter = 0;
}

void EventBlock::EnsureId() {
  if (id != 0) return;
  created = uint32_t(GetWallClockSeconds());
  counter = s_BlockCounter.fetch_add(1);
  // The counter is at most 65535 and so fits below the factor 100000: created 1700000000 and
  // counter 7 give 170000000000007. Widening before the multiplication keeps the product from
  // overflowing 32 bits.
  id = uint64_t(created) * 100000u + counter;
}

bool EventBlock::AddEvent(CloudEvent* event) {
  events.Add(event);
  EnsureId();
  dirty = true;
  return true;
}

void EventBlock::RemoveFirstEvents(size_t n) {
  // Removing from an empty block changes nothing on disk, so it must not become dirty.
  if (events.empty()) return;
  events.RemoveFirst(n);
  dirty = true;
}

std::string EventBlock::GetPath(const std::string& blockName) const { return JoinServicePath(folder, blockName); }

bool EventBlock::Write() {
  // A name, once made or loaded, is kept, so later writes replace the files in the same folder
  // instead of starting a second one.
  if (name.empty()) {
    EnsureId();
    name = MakeBlockFolderName(id, sessionHeader);
  }
  const std::string path = GetPath(name);
  // The result of mkdir is not used; the check after it decides, which also accepts a folder that
  // appeared in between. Only one level is made, so the archive folder itself must exist.
  if (!IsFolderAt(path)) ::mkdir(path.c_str(), 0755);
  if (!IsFolderAt(path)) return false;
  const bool wroteEvents = WriteBlockEventsFile(JoinServicePath(path, "e"), events);
  const bool wroteHeader = WriteWholeFile(JoinServicePath(path, "s"), sessionHeader);
  // Without a key no "g" is written. The outcome of this write does not enter the return value.
  if (!key.empty()) WriteWholeFile(JoinServicePath(path, "g"), key);
  if (!wroteEvents && !wroteHeader) return false;
  dirty = false;
  return true;
}

// The chunks "ab\ncd" and "e\n" give the lines ab and cde: the first call parses ab and keeps cd
// in m_Partial, the second completes it.
void ArchiveLineReader::Feed(const char* bytes, size_t length) {
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] != '\n') continue;
    // A line that lies wholly inside the chunk is parsed in place, without a copy through
    // m_Partial.
    if (m_Partial.empty()) {
      m_List.ParseLine(bytes + start, i - start);
    } else {
      m_Partial.append(bytes + start, i - start);
      m_List.ParseLine(m_Partial.data(), m_Partial.size());
      m_Partial.clear();
    }
    start = i + 1;
  }
  // A line without its line feed yet continues in the next chunk; at the end it is dropped.
  m_Partial.append(bytes + start, length - start);
}

bool ReadBlockEventsFile(const std::string& path, char* buffer, size_t bufferSize, CloudEventList& list) {
  list.Clear();
  if (!buffer || bufferSize == 0) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // The size taken here is compared with the bytes read at the end; an empty file counts as not
  // read.
  if (::fstat(fd, &info) != 0 || info.st_size <= 0) {
    ::close(fd);
    return false;
  }
  ArchiveLineReader reader(list);
  uint64_t total = 0;
  ssize_t n;
  while ((n = ::read(fd, buffer, bufferSize)) > 0) {
    reader.Feed(buffer, size_t(n));
    total += uint64_t(n);
  }
  ::close(fd);
  // A read error or a file whose length changed during the read gives false, but the lines parsed
  // so far stay in the list.
  return n == 0 && total == uint64_t(info.st_size);
}

bool EventBlock::Load(const std::string& blockName, char* buffer, size_t bufferSize) {
  const std::string path = GetPath(blockName);
  // Set before reading, so that a later Write goes back to this folder. The id is not taken from
  // the name.
  name = blockName;
  const bool readEvents = ReadBlockEventsFile(JoinServicePath(path, "e"), buffer, bufferSize, events);
  const bool readHeader = ReadBlockStringFile(JoinServicePath(path, "s"), sessionHeader);
  // A missing "g" leaves the key empty, since the reader clears its output first, and does not
  // make the load fail.
  ReadBlockStringFile(JoinServicePath(path, "g"), key);
  if (!readEvents && !readHeader) return false;
  dirty = false;
  return true;
}

bool EventBlock::HasSentMarker(const std::string& blockName) const {
  return AnythingAt(JoinServicePath(GetPath(blockName), "d"));
}

void EventBlock::WriteSentMarker(const std::string& blockName) const {
  // The marker has no content, because HasSentMarker only looks at whether something exists at the
  // path.
  WriteWholeFile(JoinServicePath(GetPath(blockName), "d"), std::string());
}

bool EventBlock::DeleteFolder(const std::string& blockName) {
  const std::string path = GetPath(blockName);
  // Cleared so that a report describes this deletion and not an earlier one.
  eDeleted = eLocked = sDeleted = sLocked = false;
  // Two attempts on the whole folder come first. If both fail, RecordDeleteFailure removes "e" and
  // "s" one by one, noting the outcome, and a last attempt decides the result.
  if (DeleteDirectoryAndCheck(path) || DeleteDirectoryAndCheck(path)) return true;
  RecordDeleteFailure(path);
  return DeleteDirectoryAndCheck(path);
}

void EventBlock::RecordDeleteFailure(const std::string& path) {
  // If the folder went meanwhile, the flags all stay false.
  if (!IsFolderAt(path)) return;
  struct Entry {
    const char* file;
    bool* deleted;
    bool* locked;
  } entries[] = {{"e", &eDeleted, &eLocked}, {"s", &sDeleted, &sLocked}};
  for (const Entry& entry : entries) {
    const std::string file = JoinServicePath(path, entry.file);
    if (DeleteBlockFile(file)) {
      *entry.deleted = true;
      *entry.locked = false;
      continue;
    }
    *entry.locked = IsFileLocked(file.c_str());
    // The lock state was taken before this write and the second unlink, so deleted and locked can
    // both be true: the file resisted once and then went.
    OverwriteFirstByte(file);
    *entry.deleted = DeleteBlockFile(file);
  }
}

size_t EventBlock::WriteBatchBody(size_t n, const std::string& headerKey, const std::string& eventsKey,
                                  std::string& body) const {
  if (n == 0) return 0;
  std::string out = "{";
  const bool header = !sessionHeader.empty();
  // The header goes in unquoted and must itself be JSON. With the keys h and e, the header {"u":1}
  // and one event {}, the body is {"h":{"u":1},"e":[{}]}.
  if (header) out += "\"" + headerKey + "\":" + sessionHeader;
  std::string array;
  const size_t written = events.WriteJsonArray(n, array);
  if (header) out += ',';
  out += "\"" + eventsKey + "\":" + array;
  out += '}';
  // Assigned only once the text is complete, so the inputs may be read up to here without the
  // caller's body changing.
  body = std::move(out);
  return written;
}

void EventBlock::WriteDeleteFailureBody(const std::string& headerKey, const std::string& eventsKey,
                                        std::string& body) const {
  std::string prefix;
  {
    std::lock_guard<std::mutex> lock(s_ReportPrefixLock);
    prefix = s_ReportPrefix;
  }
  // The report names the folder relative to the persistent data path, so no absolute path of
  // the device leaves it, and escapes what it inserts so that the body stays JSON.
  std::string where = folder;
  // With the prefix /data, the folder /data/archive is reported as archive; the loop drops the
  // slashes left in front.
  if (!prefix.empty() && where.compare(0, prefix.size(), prefix) == 0) {
    where = where.substr(prefix.size());
    while (!where.empty() && where[0] == '/') where.erase(0, 1);
  }
  std::string out = "{";
  if (!sessionHeader.empty()) out += "\"" + headerKey + "\":" + sessionHeader + ",";
  out += "\"" + eventsKey + "\":[{";
  out += "\"type\":\"error\",\"name\":\"delete_failed\",\"custom_params\":{";
  out += "\"path\":\"";
  AppendJsonEscaped(out, where);
  out += "\",\"folder\":\"";
  // This is the block's current name, which DeleteFolder does not set, so the block must not have
  // been reset before the report is built.
  AppendJsonEscaped(out, name);
  out += "\",\"files\":[{";
  // The end of this format closes the entry for "e" and opens the one for "s".
  out += FormatString("\"name\":\"e\",\"result\":%d,\"locked\":%d},{", eDeleted ? 1 : 0, eLocked ? 1 : 0);
  out += FormatString("\"name\":\"s\",\"result\":%d,\"locked\":%d", sDeleted ? 1 : 0, sLocked ? 1 : 0);
  // Closes, in order, the file entry, the files array, custom_params, the event, the events array
  // and the body.
  out += "}]}}]}";
  body = std::move(out);
}

}  // namespace VeltoEngine::CloudWebService
