#pragma once
// The outside servers of the legacy networking as velto-netpeer roles on 127.0.0.1, speaking
// only the messages the engine expects of them and logging every message as one line.

#include <cstdint>

/// The master server: rows by game type, identifiers from `firstID` up, table queries answered.
int RunMasterServer(uint16_t port, uint32_t firstID);
/// The relay proxy: registers servers (relay port `relayPort`, 0 for none) and relays clients.
int RunRelayProxy(uint16_t port, uint16_t relayPort);
/// The connection tester: connects back on 253 (answering 254 when that fails) and answers a
/// NAT type request with `natType`.
int RunConnectionTester(uint16_t port, uint8_t natType);
/// The NAT facilitator: arranges punch-through between peers connected to it by GUID.
int RunFacilitator(uint16_t port);
/// A game server with `players` bare players and a limit of `limit` that registers with the
/// master server at `masterPort` and logs the master server's events.
int RunRegisteringHost(uint16_t masterPort, int32_t players, int32_t limit);
/// A game server that runs the connection test (mode 1 NAT type, 2 public address) against the
/// tester at `testerPort` and logs "result N".
int RunConnectionTest(uint16_t testerPort, int32_t mode);
/// A client that asks the facilitator at `facilitatorPort` for a route to `guid` and logs what
/// its scripts are told.
int RunPunchThrough(uint16_t facilitatorPort, uint64_t guid);
/// A game server served through the proxy at `proxyPort`; ends when its first relayed player
/// left.
int RunProxiedServer(uint16_t proxyPort);
/// A client that joins the server at `serverPort` through the proxy at `proxyPort`, then leaves.
int RunProxiedClient(uint16_t proxyPort, uint16_t serverPort);
