// The network manager's side of the outside servers: NAT punch-through through the
// facilitator, the relay proxy (a server registered with it, clients relayed through it), the
// connection tester, and the pong of a NAT-target connect.
//
// Punch-through: request 68 with the target's GUID, results 69, 71, 73, 74 (the punched address
// after byte 1 of 74). A server with use-proxy connects to the proxy when it starts and registers
// with 136; a relayed client takes 129 from the proxy, which becomes its server address; 135 and
// 136 are taken only from the configured proxy; relayed players are reached through the 134 header,
// relayed timestamped calls run from byte 7. The connection test runs on its own peer (253 or the
// NAT type request 67, answers 254 and 108, a time-out 61 s after its start on the realtime clock).
// The servers' host names are one setting defaulting to "127.0.0.1" (SetDefaultHostName); their
// ports are 50005, 10746 and 10737.
#include <arpa/inet.h>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "Runtime/Objects/MessageRegistry.h"

namespace {

// Length of the prefix that pushes a relayed message's real id back. It is added to the index of
// the timestamp id, so the count includes that id byte.
constexpr uint32_t kTimestampPrefixBytes = 9;
constexpr double kConnectionTestTimeout = 61.0;

// Function-local static, so the string exists from the first call on, whichever code asks first.
// It is returned by reference, and SetDefaultHostName assigns through it.
std::string& DefaultHostName() {
  static std::string host = "127.0.0.1";
  return host;
}

/// Fills an address whose IPv4 is 0 from the default host name; logs `message` when it does not
/// resolve.
bool ResolveDefaultHost(netpeer::PeerAddress& address, const std::string& host, const char* message) {
  // An address that already has an IPv4 is left alone. Since a successful lookup fills the field
  // in, a later change of the default host name does not reach addresses that were resolved before
  // it.
  if (address.ipv4 != 0) return true;
  netpeer::PeerAddress resolved;
  // The lookup goes into a separate object, so on failure the caller's address keeps its 0 and the
  // next call tries again.
  if (!netpeer::PeerAddress::FromString(host, address.port, resolved)) {
    ErrorString(message);
    return false;
  }
  // Only the IPv4 is taken over; the port the caller configured stays as it was.
  address.ipv4 = resolved.ipv4;
  return true;
}

}  // namespace

// Gives code outside the anonymous namespace the lookup with the current default host. A false
// return means the message has been logged and the caller should give up.
bool ResolveDefaultNetworkHost(netpeer::PeerAddress& address, const char* message) {
  return ResolveDefaultHost(address, DefaultHostName(), message);
}

void NetworkManager::SetDefaultHostName(const std::string& host) { DefaultHostName() = host; }
const std::string& NetworkManager::GetDefaultHostName() { return DefaultHostName(); }

// --- the connection tester -----------------------------------------------------------------------

ConnectionTester::ConnectionTester(const netpeer::PeerAddress& tester, int32_t mode, double start)
    : testMode(mode), peer(std::make_unique<netpeer::Peer>()), address(tester), startTime(start) {}

ConnectionTester::~ConnectionTester() {
  if (peer) peer->Shutdown(0);
}

// Success only means that the connection attempt is under way. The request itself goes out from
// HandleTesterPacket once the tester has accepted the connection.
bool ConnectionTester::Start() {
  if (!peer->Startup(0, 0) || !peer->Connect(address.ToString(false), address.port, "")) {
    result = kConnectionTestError;
    // A mode that is not above 0 marks the test as no longer running, so TestConnection may start
    // a fresh one at once instead of waiting for the time-out.
    testMode = -1;
    return false;
  }
  return true;
}

// Sends the request that fits the mode, over the connection that must already stand. Mode 1 sends
// a single id byte; any other mode sends the id and then the port widened to 32 bits, five bytes
// in all.
void ConnectionTester::RequestTest(uint16_t ownPort) {
  netpeer::BitStream stream;
  if (testMode == 1) {
    NetworkInfo(nullptr, "Starting NAT connection test.");
    stream.WriteUInt8(netpeer::kIDNatTypeDetectionRequest);
    peer->Send(stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, address, false);
    return;
  }
  stream.WriteUInt8(kConnectionTestRequestID);
  stream.WriteUInt32(ownPort);
  peer->Send(stream, netpeer::kHighPriority, netpeer::kReliable, 0, address, false);
  NetworkInfo(nullptr, "Connection Tester requesting test on external IP and port %d", int(ownPort));
}

void ConnectionTester::ShutdownPeer() { peer->Shutdown(200); }

// Translates the type byte of a detection result into the result codes handed to callers. The
// order is not linear: type 2 becomes 8, while type 3 becomes 5. Values above 4 become the error
// code, which also covers the 0xff used for a packet without a type byte.
int32_t ConnectionTester::ResultOfNATType(uint8_t type) {
  switch (type) {
    case 0: return 2;
    case 1: return 7;
    case 2: return 8;
    case 3: return 5;
    case 4: return 6;
    default: return kConnectionTestError;
  }
}

// Starts a test, or reports on the one in progress, so callers can call it repeatedly. While the
// tester's mode is above 0 the stored result is returned and the mode argument is ignored; once it
// has dropped to 0 or below, the next call begins a new test.
int32_t NetworkManager::TestConnection(int32_t mode) {
  if (m_ConnectionTester && m_ConnectionTester->testMode > 0) return m_ConnectionTestResult;
  if (!ResolveDefaultNetworkHost(m_ConnectionTesterAddress,
                                 "Cannot resolve connection tester address, you must be connected to the internet "
                                 "before performing this or set the address to something accessible to you."))
    return kConnectionTestError;
  // Modes below 1 become 2, so a new tester always starts with a positive mode, which is what
  // counts as running: 0 becomes 2, 1 stays 1. The assignment also destroys the previous tester,
  // whose destructor shuts its peer down.
  m_ConnectionTester =
      std::make_unique<ConnectionTester>(m_ConnectionTesterAddress, mode < 1 ? 2 : mode, GetRealtime());
  m_ConnectionTestResult = kConnectionTestUndetermined;
  if (!m_ConnectionTester->Start()) m_ConnectionTestResult = kConnectionTestError;
  return m_ConnectionTestResult;
}

// Advances a running test by one step: time-out first, then the waiting packets. A test that has
// ended, or whose peer is inactive, gets its stored result back without any packet being read.
int32_t NetworkManager::ProcessConnectionTester(ConnectionTester& tester) {
  // Checked before receiving, so once the limit is reached an answer still waiting in the queue is
  // not looked at.
  if (tester.testMode > 0 && GetRealtime() - tester.startTime >= kConnectionTestTimeout) {
    LogString("Timeout during connection test");
    tester.testMode = 0;
    return kConnectionTestError;
  }
  if (!tester.peer->IsActive() || tester.testMode <= 0) return tester.result;
  while (netpeer::PeerPacket* packet = tester.peer->Receive()) {
    const bool stop = HandleTesterPacket(tester, *packet);
    // Released before the stop flag is tested, so the packet that ends the test is given back too.
    // Nothing may hold on to its data after this point.
    tester.peer->DeallocatePacket(packet);
    if (stop) break;
  }
  return tester.result;
}

// Acts on one packet from the tester and returns true when the test is over, which ends the
// receive loop. On the way out the mode becomes 0 when the tester replied and -1 when the
// connection failed; either value lets TestConnection start again.
bool NetworkManager::HandleTesterPacket(ConnectionTester& tester, const netpeer::PeerPacket& packet) {
  // Common ending of the failure cases. Result and mode are set together, so that later calls to
  // ProcessConnectionTester return the error without reading further packets.
  auto fail = [&tester](int32_t result) {
    tester.result = result;
    tester.testMode = -1;
    tester.ShutdownPeer();
  };
  // An empty packet is treated as id 0, so data[0] is read only when it exists.
  const uint8_t id = packet.length ? packet.data[0] : 0;
  switch (id) {
    case netpeer::kIDConnectionRequestAccepted: tester.RequestTest(uint16_t(GetPort())); return false;
    case netpeer::kIDAlreadyConnected:
      NetworkInfo(nullptr, "Already connected to connection tester, attempting to trigger new test.");
      // An existing connection brings no acceptance message, so the request is sent from here as
      // well.
      tester.RequestTest(uint16_t(GetPort()));
      return false;
    case netpeer::kIDConnectionAttemptFailed:
      NetworkInfo(nullptr, "Failed to connect to connection tester at %s", packet.sender.ToString().c_str());
      fail(kConnectionTestError);
      return true;
    case netpeer::kIDNoFreeIncomingConnections:
      NetworkError(nullptr, "The connection tester is not accepting new connections, test finished.");
      fail(kConnectionTestError);
      return true;
    case netpeer::kIDDisconnectionNotification:
      NetworkInfo(nullptr, "Disconnected from connection tester.");
      fail(kConnectionTestError);
      return true;
    case netpeer::kIDConnectionLost:
      NetworkError(nullptr, "Lost connection to connection tester.");
      fail(kConnectionTestError);
      return true;
    case netpeer::kIDConnectionBanned:
      NetworkInfo(nullptr, "The connection tester has banned this connection.");
      fail(kConnectionTestError);
      return true;
    case netpeer::kIDNatTypeDetectionResult:
      // The type is byte 1. A packet holding only the id yields 0xff, which ResultOfNATType turns
      // into the error code.
      tester.result = ConnectionTester::ResultOfNATType(packet.length > 1 ? packet.data[1] : 0xff);
      if (tester.result == kConnectionTestError) NetworkError(nullptr, "Connection Tester returned invalid NAT type.");
      tester.testMode = 0;
      tester.ShutdownPeer();
      return true;
    case kConnectionTestAnswerID:
      tester.result = kConnectionTestAnswered;
      tester.testMode = 0;
      tester.ShutdownPeer();
      return true;
    // An unknown id does not end the test; it goes on until a known packet arrives or the time
    // runs out.
    default:
      NetworkInfo(nullptr, "Received invalid message type %d from connection tester at %s", int(id),
                  packet.sender.ToString().c_str());
      return false;
  }
}

// --- the facilitator -----------------------------------------------------------------------------

void NetworkManager::ChangeFacilitator(const netpeer::PeerAddress& address) {
  m_Peer->CloseConnection(m_FacilitatorAddress, true);
  // Kept before the field is overwritten, because the check below asks about the old address and
  // not the new one.
  m_OldFacilitatorAddress = m_FacilitatorAddress;
  m_FacilitatorAddress = address;
  if (m_Peer->IsConnected(m_OldFacilitatorAddress, false) &&
      !m_Peer->Connect(address.ToString(false), address.port, ""))
    ErrorString("Internal problem connecting to new facilitator address");
}

// Begins a punch-through connect. kNetworkNoError means only that the connection to the
// facilitator has been started; the outcome for the target arrives later through HandleNATResult.
int32_t NetworkManager::ConnectThroughFacilitator(netpeer::PeerGUID target, const std::string& password) {
  if (!ResolveDefaultNetworkHost(m_FacilitatorAddress,
                                 "Cannot resolve facilitator address, make sure you are "
                                 "connected to the internet before connecting to a server."))
    return kNetworkIncorrectParameters;
  // A peer that is already active is reused and Startup is skipped. The port comes from the
  // configured address, since resolving fills in the IPv4 alone.
  if ((!m_Peer->IsActive() && !m_Peer->Startup(0, 0)) ||
      !m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, "")) {
    ErrorString(
        "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
        "connections.");
    return kNetworkIncorrectParameters;
  }
  // Stored for the later steps. The password is not meant for the facilitator, which is contacted
  // with an empty one; HandleNATResult passes it on when connecting to the punched address.
  m_NATTargetGUID = target;
  m_ServerPassword = password;
  return kNetworkNoError;
}

void NetworkManager::HandleNATResult(uint8_t messageID) {
  netpeer::BitStream stream(m_Packet->data, m_Packet->length, false);
  stream.SkipBits(8);
  const netpeer::PeerAddress sender = m_Packet->sender;
  switch (messageID) {
    case netpeer::kIDNatTargetNotConnected:
    case netpeer::kIDNatTargetUnresponsive: {
      uint64_t guid = 0;
      // The GUID of the target follows the id, in bytes 1 to 8. It is needed here only for the log
      // text.
      stream.ReadUInt64(guid);
      const std::string text = netpeer::PeerGUID{guid}.ToString();
      if (messageID == netpeer::kIDNatTargetNotConnected)
        ErrorString(FormatString("NAT target %s not connected to NAT facilitator %s\n", text.c_str(),
                                 sender.ToString().c_str()));
      else
        ErrorString(FormatString("Connection to target %s lost\n", text.c_str()));
      SendNetworkMessageToAll(kOnFailedToConnect, messageID);
      return;
    }
    case netpeer::kIDNatPunchthroughFailed: {
      bool initiated = false;
      // One bit after the id tells which side began the attempt. Only the initiating side raises
      // kOnFailedToConnect, as the receiving side has no connect of its own to report as failed.
      stream.ReadBit(initiated);
      const std::string text = m_Packet->guid.ToString();
      if (initiated) {
        ErrorString(FormatString("Initiating NAT punchthrough attempt to target %s failed\n", text.c_str()));
        SendNetworkMessageToAll(kOnFailedToConnect, messageID);
      } else {
        ErrorString(FormatString("Receiving NAT punchthrough attempt from target %s failed\n", text.c_str()));
      }
      return;
    }
    default: {
      // The facilitator names the punched peer after byte 1.
      netpeer::PeerAddress punched = sender;
      // Together with the skip at the top this passes bytes 0 and 1, so the address is read from
      // byte 2. Byte 1 itself is examined directly in the packet below.
      stream.SkipBits(8);
      netpeer::ReadRelayAddress(stream, punched);
      // A nonzero byte 1 marks the side that asked for the punch-through, and that side alone
      // opens the connection. The other side just logs and leaves connecting to its counterpart.
      if (m_Packet->length > 1 && m_Packet->data[1] != 0) {
        NetworkInfo(nullptr, "Successfully performed NAT punchthrough to %s\n", punched.ToString().c_str());
        m_ServerAddress = punched;
        if (!m_Peer->Connect(punched.ToString(false), punched.port, m_ServerPassword))
          ErrorString(
              "Failed to connect. This is caused by an incorrect parameters, internal error or too many "
              "existing connections.");
      } else {
        NetworkInfo(nullptr, "Successfully accepted NAT punchthrough connection from %s\n", punched.ToString().c_str());
      }
      return;
    }
  }
}

void NetworkManager::HandlePong() {
  const netpeer::PeerAddress sender = m_Packet->sender;
  LogString(FormatString("Received pong from %s", sender.ToString().c_str()));
  if (!m_NATTargetConnectPending) return;
  // Cleared before connecting, so one pending request leads to one connect. If two pongs arrive,
  // the first sender is used and the second is merely logged.
  m_NATTargetConnectPending = false;
  Connect(sender.ToString(false), sender.port, m_ServerPassword);
}

// --- the relay proxy -----------------------------------------------------------------------------

void NetworkManager::HandleProxyRegistration() {
  if (m_Packet->sender != m_ProxyAddress) {
    NetworkError(nullptr, "Received a proxy registration answer from %s, which is not the proxy; it was ignored.",
                 m_Packet->sender.ToString().c_str());
    return;
  }
  m_Stream = netpeer::BitStream(m_Packet->data, m_Packet->length, true);
  uint32_t version = 0;
  uint16_t port = 0;
  // The answer needs seven bytes: the id, four for the version and two for the port. The chain
  // stops at the first read that fails, so neither value is used from a short packet.
  if (!m_Stream.SkipBits(8) || !m_Stream.ReadUInt32(version) || !m_Stream.ReadUInt16(port)) {
    NetworkError(nullptr, "Received a proxy registration answer that is cut short; it was dropped.");
    return;
  }
  NetworkLog(nullptr, "Proxy version %d", int32_t(version));
  // Port 0 is the proxy's way of saying it has none to give. Both outcomes raise
  // kOnServerInitialized, and the argument tells them apart: kProxiedServerPlayer on success, -1
  // on failure.
  if (port != 0) {
    // Stored before the message goes out, so code reacting to it already finds the relay port set.
    m_RelayPort = port;
    NetworkLog(nullptr, "Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
    SendNetworkMessageToAll(kOnServerInitialized, kProxiedServerPlayer);
  } else {
    NetworkLog(nullptr, "Failed to initialize relay service from proxy server. No available ports reported.");
    SendNetworkMessageToAll(kOnServerInitialized, -1);
  }
}

// Unwraps a message the proxy forwards for a client and hands it to the same kind of handling a
// direct one gets. The client address from the header, not the packet's sender, identifies the
// player from here on; using the sender would make all relayed clients look like the proxy.
void NetworkManager::HandleRelayedMessage() {
  const netpeer::PeerAddress proxy = m_Packet->sender;
  if (proxy != m_ProxyAddress || !m_UseProxy) {
    NetworkError(nullptr, "Received a relayed message from %s, which is not the proxy; it was ignored.",
                 proxy.ToString().c_str());
    return;
  }
  m_Stream = netpeer::BitStream(m_Packet->data, m_Packet->length, true);
  netpeer::PeerAddress client;
  m_Stream.SkipBits(8);
  // The length must exceed the header, which guarantees that the byte at the header's end can be
  // read below.
  if (m_Packet->length <= netpeer::kRelayHeaderBytes || !netpeer::ReadRelayAddress(m_Stream, client)) {
    NetworkError(nullptr, "Received a relayed message that is cut short; it was dropped.");
    return;
  }
  m_ProxyAddress = proxy;
  uint32_t innerAt = netpeer::kRelayHeaderBytes;
  // With the header ending at byte 7, a plain message has its id at 7 and a timestamped one at 7 +
  // 9 = 16. The length is checked again afterwards, so the second form needs at least 17 bytes.
  if (m_Packet->data[innerAt] == netpeer::kIDTimestamp) innerAt += kTimestampPrefixBytes;
  if (innerAt >= m_Packet->length) {
    NetworkError(nullptr, "Received a relayed message that is cut short; it was dropped.");
    return;
  }
  const uint8_t inner = m_Packet->data[innerAt];
  switch (inner) {
    case kStateUpdateMessageID:
    case kInitialStateMessageID:
      NetworkLog(nullptr, "State update from client %s, through proxy", client.ToString().c_str());
      // Rebuilt without the relay header but with any timestamp prefix still in place, so
      // ReceiveStateUpdate starts at the first byte of the client's own message.
      m_Stream = netpeer::BitStream(m_Packet->data + netpeer::kRelayHeaderBytes,
                                    m_Packet->length - netpeer::kRelayHeaderBytes, true);
      ReceiveStateUpdate(client);
      return;
    case kClientInitMessageID: {
      uint32_t version = 0;
      // Reading the address left the stream just behind the header, so this passes one more byte
      // and the version is taken from the four that follow.
      m_Stream.SkipBits(8);
      if (!m_Stream.ReadUInt32(version)) {
        NetworkError(nullptr, "Received a relayed client initialization that is cut short; it was dropped.");
        return;
      }
      NetworkLog(nullptr, "Proxy version %d", int32_t(version));
      OnPlayerConnected(client);
      return;
    }
    case netpeer::kIDRemoteProcedureCall: {
      // The call is run from the end of the header, not from innerAt, so a timestamp stays part of
      // the data. An empty return string means success.
      const std::string error = m_Peer->RunRPC(m_Packet->data + netpeer::kRelayHeaderBytes,
                                               m_Packet->length - netpeer::kRelayHeaderBytes, client);
      if (!error.empty()) NetworkError(nullptr, "Error receiving proxy RPC: %s", error.c_str());
      return;
    }
    case netpeer::kIDDisconnectionNotification:
      // The player id is looked up for the log before OnPlayerDisconnected is told. Only this
      // client is dropped; nothing here closes the connection to the proxy, which other clients
      // may share.
      NetworkInfo(nullptr, "A proxied client has disconnected from this server. Player ID %d, IP %s",
                  FindPlayerID(client), client.ToString().c_str());
      OnPlayerDisconnected(client);
      return;
    default:
      NetworkError(nullptr, "Unhandled relayed message %d from %s", int(inner), client.ToString().c_str());
      return;
  }
}
