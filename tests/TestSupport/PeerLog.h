#pragma once
// Reading a loopback peer's request log while the peer may still be writing it.

#include <fstream>
#include <iterator>
#include <string>

/// The whole lines of a peer's log, one record each. A last line without its newline is one the
/// peer is still writing: left out, so a test that polls the log never reads half a record.
inline std::string ReadPeerLog(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.resize(text.rfind('\n') + 1);  // npos + 1 is 0: no whole line yet
  return text;
}
