#pragma once
// Remote procedure calls arriving at scripts: the names of script methods marked with the RPC
// attribute are registered with the network library, and an arriving call is decoded from its
// bit stream by the method's parameter types and invoked on the first script of the view's
// game object that declares it. Main thread only.
//
// The NetworkView class's initialisation installs the scripting layer's RPC-name hook, which
// registers each name of a method with the RPC attribute with the manager's peer. An arriving call
// is routed (targeted relay, view, groups, relay), then decoded by the method's parameter types
// (bool, int, float, string, NetworkPlayer, NetworkViewID, Vector3, Quaternion, NetworkMessageInfo,
// arrays of the value kinds with their element count bounded by the bits left and 65536; string
// arrays refused) and invoked on the first script of the view's game object that declares it, the
// next one tried when it fails.

#include <cstdint>
#include <set>
#include <string>

#include "Platform/NetPeer/Peer.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace netpeer {
class BitStream;
}
class Component;
class GameBehaviour;
class GameObject;
class NetworkView;
struct NetworkViewID;

/// The most elements an array argument may carry (besides the bits left).
constexpr uint32_t kMaxRPCArrayElements = 65536;

/// The scripting layer's RPC-name hook: keeps the name and registers it with the manager in
/// slot 13 (a manager made later registers every kept name).
void RegisterRPCName(const char* name);
const std::set<std::string>& GetRegisteredScriptRPCNames();

bool InvokeRPCOnScripts(GameObject& object, const char* name, netpeer::BitStream& stream,
                        const netpeer::PeerAddress& sender, const NetworkViewID& viewID, uint64_t timestamp,
                        NetworkView* view);
/// 1 found with the attribute, 0 not in this script, -1 an error that ends the search.
int32_t FindRPCMethod(Component& script, const char* name, NetworkView* view, ScriptingMethodPtr& method);
bool InvokeRPCMethod(GameBehaviour& script, ScriptingMethodPtr method, netpeer::BitStream& stream,
                     const netpeer::PeerAddress& sender, const NetworkViewID& viewID, uint64_t timestamp,
                     NetworkView* view);
/// The string coder's text, language 0, up to 4096 characters; null when it cannot be read.
ScriptingStringPtr ReadRPCStringArgument(netpeer::BitStream& stream);
bool IsRPCArrayElementSupported(ScriptingClassPtr elementClass);
