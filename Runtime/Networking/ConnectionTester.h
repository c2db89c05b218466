#pragma once
// The connection test of the legacy networking: a peer of its own connects to the connection
// tester server and asks it either for this peer's NAT type (test mode 1) or to connect back
// to the network manager's public port (any other positive mode). The manager steps it once a
// frame (NetworkManager::ProcessConnectionTester) and keeps its last result.

#include <cstdint>
#include <memory>

#include "Platform/NetPeer/Peer.h"

/// Connection-test results.
enum ConnectionTestResult : int32_t {
  kConnectionTestError = -2,
  kConnectionTestUndetermined = -1,
  kConnectionTestPublicAddress = 2,
  kConnectionTestAnswered = 3,
};

class ConnectionTester {
 public:
  ConnectionTester(const netpeer::PeerAddress& tester, int32_t mode, double startTime);
  ~ConnectionTester();
  ConnectionTester(const ConnectionTester&) = delete;
  ConnectionTester& operator=(const ConnectionTester&) = delete;

  /// Starts the peer and the connection to the tester; false when the peer refuses.
  bool Start();
  /// A NAT type request (mode 1) or message 253 with the manager peer's own port.
  void RequestTest(uint16_t ownPort);
  /// Tells the tester (200 ms for the notices) and stops the peer.
  void ShutdownPeer();
  /// The result of a NAT type answer's type byte.
  static int32_t ResultOfNATType(uint8_t type);

  int32_t result = kConnectionTestUndetermined;
  int32_t testMode = 0;
  std::unique_ptr<netpeer::Peer> peer;
  netpeer::PeerAddress address;
  double startTime = 0.0;
};
