#pragma once
// The loopback peer's request log read as records: method, path, headers by name and the body.
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "tests/TestSupport/HttpPeer.h"

struct PeerRequest {
  std::string method, path, body;
  std::vector<std::pair<std::string, std::string>> headers;
  /// The first header of the name (case-insensitive), "<none>" when absent.
  std::string Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
      if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return "<none>";
  }
};

/// Every logged request whose path begins with `prefix`, in arrival order.
inline std::vector<PeerRequest> PeerRequests(const HttpPeer& peer, const std::string& prefix) {
  std::vector<PeerRequest> requests;
  std::istringstream lines(peer.Log());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const nlohmann::json record = nlohmann::json::parse(line);
    PeerRequest request;
    request.method = record["method"];
    request.path = record["path"];
    if (request.path.compare(0, prefix.size(), prefix) != 0) continue;
    request.body = record["text"];
    for (const auto& pair : record["headers"]) request.headers.emplace_back(pair[0], pair[1]);
    requests.push_back(request);
  }
  return requests;
}
