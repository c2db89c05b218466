#pragma once
// The fuzz entries over what the cloud services read from disk and from the network: archived
// event lines fed in chunks of any size, a whole archived block folder, and response header
// text. Each answers false when an invariant breaks (the fuzzer then traps).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Runtime/Networking/Cloud/EventBlock.h"
#include "Runtime/Networking/Cloud/WWWRestClient.h"

inline bool FuzzArchiveLines(const uint8_t* data, size_t size) {
  using namespace VeltoEngine::CloudWebService;
  if (size == 0) return true;
  // The first byte picks the chunk size, the rest is the "e" file's text.
  const size_t chunk = size_t(data[0] % 64) + 1;
  CloudEventList list;
  ArchiveLineReader reader(list);
  for (size_t at = 1; at < size; at += chunk)
    reader.Feed(reinterpret_cast<const char*>(data) + at, std::min(chunk, size - at));
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->text.find('\n') != std::string::npos) return false;
  std::string array;
  return list.WriteJsonArray(list.size(), array) <= list.size() && array.front() == '[' && array.back() == ']';
}

inline bool FuzzEventBlockLoad(const uint8_t* data, size_t size) {
  using namespace VeltoEngine::CloudWebService;
  // One scratch folder for the process, removed with what a failed case left in it at exit.
  static const struct Scratch {
    std::string path;
    bool made;
    Scratch() : path("/tmp/velto-event-block-fuzz-XXXXXX"), made(mkdtemp(path.data()) != nullptr) {
      if (!made) path = "/tmp";
    }
    ~Scratch() {
      std::error_code ignored;
      if (made) std::filesystem::remove_all(path, ignored);
    }
  } scratch;
  const std::string& folder = scratch.path;
  // Bytes up to the first zero are "e", the rest "s".
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t zero = bytes.find('\0');
  const std::string block = folder + "/1.00000000";
  ::mkdir(block.c_str(), 0755);
  for (const auto& [file, text] : {std::pair<const char*, std::string>{"e", bytes.substr(0, zero)},
                                   {"s", zero == std::string::npos ? std::string() : bytes.substr(zero + 1)}}) {
    FILE* out = std::fopen((block + "/" + file).c_str(), "wb");
    if (!out) return true;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  EventBlock loaded;
  loaded.folder = folder;
  char buffer[2048];
  if (!loaded.Load("1.00000000", buffer, sizeof buffer)) return loaded.events.empty();
  // Written back and read again, the events keep their count, flags and texts.
  loaded.name = "2.00000000";
  if (!loaded.Write() && !loaded.events.empty()) return false;
  EventBlock again;
  again.folder = folder;
  again.Load("2.00000000", buffer, sizeof buffer);
  bool same = again.events.size() == loaded.events.size();
  for (size_t i = 0; same && i < again.events.size(); ++i)
    same = again.events[i]->flags == loaded.events[i]->flags && again.events[i]->text == loaded.events[i]->text;
  std::string body;
  loaded.WriteBatchBody(loaded.events.size(), "header", "events", body);
  loaded.DeleteFolder("1.00000000");
  loaded.DeleteFolder("2.00000000");
  return same;
}

inline bool FuzzResponseHeaders(const uint8_t* data, size_t size) {
  using namespace VeltoEngine::CloudWebService;
  const std::string text(reinterpret_cast<const char*>(data), size);
  WWWRestHeaderMap map;
  int32_t status = -1;
  const bool withError = size > 0 && (data[0] & 1);
  ParseResponseHeaders(text, map, status, withError ? text.c_str() : nullptr);
  for (const auto& [name, value] : map)
    for (char c : name)
      if (std::islower(static_cast<unsigned char>(c))) return false;
  return withError || status != 0 || text.find("HTTP") != std::string::npos;
}
