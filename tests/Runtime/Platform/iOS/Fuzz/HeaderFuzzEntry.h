#pragma once
// The fuzz entries of the response header text: ParseHeaderLines over arbitrary bytes, and
// the header-text builder over statuses and header lists made from them. Each answers false
// when a property fails; the fuzzers trap on that, the corpus replay test expects true.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Curl/WWWConnection.h"
#include "Runtime/Platform/iOS/WebRequestHandlers.h"

/// Parsing never reads past the bytes, yields keys without ':' or line ends and values
/// without line ends or leading white space, and the map's text parses back to the same map.
inline bool FuzzParseHeaderLines(const uint8_t* data, size_t size) {
  CaseInsensitiveStringMap map;
  ParseHeaderLines(map, reinterpret_cast<const char*>(data), size);
  for (const auto& [key, value] : map) {
    if (key.find_first_of(":\r\n") != std::string::npos) return false;
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    if (!value.empty() && std::string(" \t\v\f").find(value[0]) != std::string::npos) return false;
  }
  CaseInsensitiveStringMap again;
  const std::string text = ResponseHeadersToText(map);
  ParseHeaderLines(again, text.data(), text.size());
  return again == map && ResponseHeadersToText(again) == text;
}

/// The first eight bytes are the status; the rest are lines "key:value" split at their first
/// ':' as the transport's header lines are. The built text parses into the status line and
/// the last value of every header key.
inline bool FuzzResponseHeaderText(const uint8_t* data, size_t size) {
  int64_t status = 0;
  if (size >= sizeof status) {
    std::memcpy(&status, data, sizeof status);
    data += sizeof status;
    size -= sizeof status;
  }
  WWWHeaderDictionary headers;
  bool statusKey = false;
  const std::string rest(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = rest.find_first_of("\r\n", at);
    if (end == std::string::npos) end = rest.size();
    const std::string line = rest.substr(at, end - at);
    at = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t\v\f"));
    headers.emplace_back(line.substr(0, colon), value);
    CaseInsensitiveLess less;
    statusKey = statusKey || (!less(headers.back().first, "Status") && !less("Status", headers.back().first));
  }
  const std::string text = BuildResponseHeaderText(status, headers);
  if (text.rfind("Status: HTTP/1.1 ", 0) != 0 || text.back() != '\n') return false;
  CaseInsensitiveStringMap map;
  ParseHeaderLines(map, text.data(), text.size());
  CaseInsensitiveStringMap expected;
  expected.Set("Status", "HTTP/1.1 " + std::to_string(status) + " " + HttpStatusReasonText(status));
  for (const auto& [key, value] : headers) expected.Set(key, value);
  if (statusKey) return map.size() == expected.size();
  return map == expected;
}
