#include "Runtime/Platform/iOS/WebRequestHandlers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/Curl/WWWConnection.h"

namespace {

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

void CaseInsensitiveStringMap::Set(const std::string& key, const std::string& value) {
  auto found = find(key);
  if (found != end())
    found->second = value;
  else
    emplace(key, value);
}

void ParseHeaderLines(CaseInsensitiveStringMap& map, const char* text, size_t length) {
  if (!text || std::all_of(text, text + length, IsSpace)) return;
  size_t at = 0;
  while (at < length) {
    // The next ':' of the current line; a line end first drops the line.
    size_t colon = at;
    while (colon < length && text[colon] != ':') {
      if (IsLineEnd(text[colon])) at = colon + 1;
      ++colon;
    }
    if (colon >= length) return;
    while (at < colon && IsLineEnd(text[at])) ++at;
    const std::string key(text + at, colon - at);
    size_t value = colon + 1;
    size_t end = value;
    while (end < length && !IsLineEnd(text[end])) ++end;
    while (value < end && IsSpace(text[value])) ++value;
    map.Set(key, std::string(text + value, end - value));
    at = end;
    while (at < length && IsLineEnd(text[at])) ++at;
  }
}

void ParseHeaderLines(CaseInsensitiveStringMap& map, const char* text) {
  if (text) ParseHeaderLines(map, text, std::strlen(text));
}

std::string ResponseHeadersToText(const CaseInsensitiveStringMap& map) {
  std::string text;
  for (const auto& [key, value] : map) {
    text += key;
    text += ": ";
    text += value;
    text += "\r\n";
  }
  return text;
}

void UploadHandler::Release() {
  if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1) return;
  this->~UploadHandler();
  FreeMemory(this, kMemWebRequest);
}

UploadHandlerRaw::UploadHandlerRaw(const void* data, uint64_t length) {
  if (!data || length == 0) return;
  m_Data = static_cast<uint8_t*>(AllocateMemory(size_t(length), kMemWebRequest, 16, __FILE__, __LINE__));
  std::memcpy(m_Data, data, size_t(length));
  m_Size = length;
}

UploadHandlerRaw::~UploadHandlerRaw() {
  if (m_Data) FreeMemory(m_Data, kMemWebRequest);
  m_Data = nullptr;
  m_Size = m_Position = 0;
}

size_t UploadHandlerRaw::Read(void* destination, size_t elementSize, size_t count) {
  if (!m_Data || m_Size == 0) return kReadFailed;
  if (m_Position >= m_Size) return 0;
  const uint64_t wanted = uint64_t(elementSize) * uint64_t(count);
  const size_t copied = size_t(std::min<uint64_t>(wanted, m_Size - m_Position));
  std::memcpy(destination, m_Data + m_Position, copied);
  m_Position += copied;
  return copied;
}

void DownloadHandler::Release() {
  if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1) return;
  this->~DownloadHandler();
  FreeMemory(this, kMemWebRequest);
}

size_t DownloadHandlerBuffer::ReceiveData(const void* data, size_t length) {
  if (length == 0) return 0;
  const size_t at = m_Data.size();
  const size_t needed = at + length;
  if (needed > m_Data.capacity()) {
    // Doubling, but never past the connections' body limit while the body fits under it: a
    // body near the limit costs the limit, not twice it.
    const uint64_t limit = GetWWWConnectionBodyLimit();
    uint64_t grown = std::max<uint64_t>(needed, uint64_t(m_Data.capacity()) * 2);
    if (grown > limit && needed <= limit) grown = limit;
    m_Data.reserve(size_t(grown));
  }
  m_Data.resize_uninitialized(needed);
  std::memcpy(m_Data.data() + at, data, length);
  m_TotalReceived.fetch_add(length);
  m_Capacity.store(m_Data.capacity());
  m_Size.store(m_Data.size());
  return length;
}

void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length) {
  m_Data.reserve(size_t(std::min(length, GetWWWConnectionBodyLimit())));
  m_Capacity.store(m_Data.capacity());
}

float DownloadHandlerBuffer::GetProgress() const {
  if (m_Complete.load()) return 1.0f;
  const uint64_t capacity = m_Capacity.load();
  if (capacity == 0) return 0.5f;
  return float(double(m_Size.load()) / double(capacity));
}

bool StatusHelper::IsFinalStatus() const {
  const int64_t code = GetStatus();
  return !IsRedirectStatus(code) && code != 100 && code != 101;
}
