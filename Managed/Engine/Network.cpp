// Bodies of the legacy networking's managed classes and the native side of their internal
// calls, over the network manager of slot 13, its views and the network bit stream. The view id
// and message info cross as the engine's own layouts. Also installs the script kind of the
// views' state: "OnSerializeNetworkView" run with a managed BitStream bound for one pass.
#include "Managed/Engine/Network.h"

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Networking/NetworkBitStream.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkPing.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScriptCache.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace VeltoEngine {

// View ids cross as references to the engine's type and are copied with memcpy further down, so
// both types must have the same size. Only the size is checked here; a change to the field order
// has to be made on both sides by hand.
static_assert(sizeof(NetworkViewID) == sizeof(::NetworkViewID));

// Both arguments are ignored. The constructor logs an error and leaves a player with index 0, so
// the value is defined but does not stand for the address that was asked for.
void NetworkPlayer::Ctor(ManagedString*, int32_t) {
  ErrorString("NetworkPlayer cannot be made from an address and port; use Network.connections or Network.player.");
  index = 0;
}

bool NetworkPlayer::Equals(ManagedObject* other) {
  // The class is compared before unboxing, as reading another type's box as a NetworkPlayer would
  // give a meaningless index. Null and any other class compare unequal, even a boxed int of the
  // same value.
  return other && other->m_Class == ClassOf<NetworkPlayer>() && UnboxedValue<NetworkPlayer>(other)->index == index;
}

// The text is the bare index in decimal, so player 3 prints as "3".
ManagedString* NetworkPlayer::ToString() {
  const std::string text = std::to_string(index);
  return CreateScriptingStringFromUTF8(text.data(), text.size());
}

// Follows the same order as NetworkPlayer::Equals: null, then class, then value. The value test is
// left to OperatorEqual so that Equals and the operator cannot disagree.
bool NetworkViewID::Equals(ManagedObject* other) {
  return other && other->m_Class == ClassOf<NetworkViewID>() &&
         OperatorEqual(*this, *UnboxedValue<NetworkViewID>(other));
}

NetworkView* NetworkMessageInfo::get_networkView() {
  NetworkViewID unassigned = NetworkViewID::get_unassigned();
  // An unassigned id is caught here to give the script a clear message; it gets a null view and no
  // exception. Any other id is looked up by the network manager.
  if (NetworkViewID::OperatorEqual(m_ViewID, unassigned)) {
    ErrorString("The message's view id is unassigned: it names no NetworkView.");
    return NullNetworkView();
  }
  return NetworkView::Find(m_ViewID);
}

ManagedArrayOf<NetworkPlayer>* Network::get_connections() {
  const int32_t count = Internal_GetConnectionCount();
  auto* players = ManagedArrayOf<NetworkPlayer>::New(count);
  // Each entry carries the player's id, not its position: connections with ids 4 and 7 give
  // players 4 and 7 in slots 0 and 1. Internal_GetConnectionID answers -1 for a position past the
  // end of the player list.
  for (int32_t i = 0; i < count; ++i) (*players)[size_t(i)] = NetworkPlayer{Internal_GetConnectionID(i)};
  return players;
}

}  // namespace VeltoEngine

namespace {

// Fetches the manager anew on each call, so no pointer to it is kept between calls. A missing
// manager becomes a managed exception; the return line depends on that raise not coming back.
NetworkManager& Manager() {
  NetworkManager* manager = GetNetworkManagerPtr();
  if (!manager) RaiseNullReferenceException("The network manager is missing.");
  return *manager;
}

// Length is passed explicitly, so the conversion does not have to search for a terminating zero.
ScriptingStringPtr Text(const std::string& text) { return CreateScriptingStringFromUTF8(text.data(), text.size()); }
// Null turns into an empty string, so the callers need no null check of their own. It also means
// they cannot tell null from empty afterwards; where that matters, as for the host in Connect,
// null is tested first.
std::string Utf8(ScriptingStringPtr text) { return text ? ScriptingStringToUTF8(text) : std::string(); }

// --- NetworkPlayer -------------------------------------------------------------------------------

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetIPAddress(int32_t index) {
  // The calls that take an index ask about that player, while the External and Local ones describe
  // this machine.
  return Text(Manager().GetIPAddress(index));
}
int32_t NetworkPlayer_CUSTOM_Internal_GetPort(int32_t index) { return Manager().GetPlayerPort(index); }
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetExternalIP() { return Text(Manager().GetExternalIP()); }
int32_t NetworkPlayer_CUSTOM_Internal_GetExternalPort() { return Manager().GetExternalPort(); }
// Uses a free function and not the manager, so it works even when there is no network manager,
// unlike its neighbors.
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetLocalIP() { return Text(GetLocalIP()); }
int32_t NetworkPlayer_CUSTOM_Internal_GetLocalPort() { return Manager().GetPort(); }
int32_t NetworkPlayer_CUSTOM_Internal_GetPlayerIndex() { return Manager().GetPlayerIndex(); }
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetGUID(int32_t index) { return Text(Manager().GetPlayerGUID(index)); }
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetLocalGUID() { return Text(Manager().GetLocalGUID()); }

// --- NetworkViewID -------------------------------------------------------------------------------

void NetworkViewID_CUSTOM_INTERNAL_get_unassigned(::NetworkViewID& value) { value = ::NetworkViewID::Unassigned(); }
// An id is ours when the player it was allocated to is this peer. If the owner is player 2 and
// GetPlayerIndex is 2, the answer is true.
bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine(const ::NetworkViewID& value) {
  NetworkManager& manager = Manager();
  return manager.GetViewIDAllocator().OwnerOf(value) == manager.GetPlayerIndex();
}
void NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(const ::NetworkViewID& value, int32_t& player) {
  // The owner's index is returned through the reference; the function itself returns nothing.
  player = Manager().GetViewIDAllocator().OwnerOf(value);
}
ScriptingStringPtr NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(const ::NetworkViewID& value) {
  return Text(value.ToString());
}
bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(const ::NetworkViewID& lhs, const ::NetworkViewID& rhs) {
  return lhs.Equals(rhs);
}

// Gives managed code a null of the NetworkView type; get_networkView returns it for an unassigned
// id.
ScriptingObjectPtr NetworkMessageInfo_CUSTOM_NullNetworkView() { return nullptr; }

// --- BitStream -----------------------------------------------------------------------------------

::NetworkBitStream& StreamOf(VeltoEngine::BitStream* self) {
  if (!self || !self->m_Ptr) RaiseNullReferenceException("CHECK_PTR");
  return *self->m_Ptr;
}

void BitStream_CUSTOM_Serializeb(VeltoEngine::BitStream* self, int32_t& value) {
  // Any nonzero value travels as 1. The result is written back in both directions, so a caller
  // that sends 5 finds 1 in its variable afterwards.
  uint8_t bit = value != 0;
  StreamOf(self).SerializeBool(&bit);
  value = bit;
}
// One byte travels: reading replaces only the character's low 8 bits.
void BitStream_CUSTOM_Serializec(VeltoEngine::BitStream* self, char16_t& value) {
  char c = char(value);
  StreamOf(self).SerializeChar(&c);
  // With 0x0142 in the variable and 0x43 received, the result is 0x0143. The cast to uint8_t
  // matters where char is signed: a byte such as 0xE9 would otherwise be extended with ones and
  // overwrite the high half. When writing, the same low byte is put back and nothing changes.
  value = char16_t((value & 0xFF00u) | uint8_t(c));
}
void BitStream_CUSTOM_Serializes(VeltoEngine::BitStream* self, int16_t& value) {
  StreamOf(self).SerializeShort(&value);
}
// One call serves both directions: the stream's mode decides whether the variable is sent or
// overwritten. Scripts must therefore make the same calls in the same order on both ends.
void BitStream_CUSTOM_Serializei(VeltoEngine::BitStream* self, int32_t& value) { StreamOf(self).SerializeInt(&value); }
void BitStream_CUSTOM_Serializef(VeltoEngine::BitStream* self, float& value, float maxDelta) {
  StreamOf(self).SerializeFloat(&value, maxDelta);
}
void BitStream_CUSTOM_INTERNAL_CALL_Serializeq(VeltoEngine::BitStream* self, Quaternionf& value, float maxDelta) {
  StreamOf(self).SerializeQuaternion(&value, maxDelta);
}
void BitStream_CUSTOM_INTERNAL_CALL_Serializev(VeltoEngine::BitStream* self, Vector3f& value, float maxDelta) {
  StreamOf(self).SerializeVector3(&value, maxDelta);
}
void BitStream_CUSTOM_INTERNAL_CALL_Serializen(VeltoEngine::BitStream* self, ::NetworkViewID& viewID) {
  StreamOf(self).SerializeViewID(&viewID);
}
void BitStream_CUSTOM_Serialize(VeltoEngine::BitStream* self, ScriptingStringPtr& value) {
  ::NetworkBitStream& stream = StreamOf(self);
  // The managed string is converted only for writing. When reading, its old content is of no use,
  // so the text starts out empty.
  std::string text = stream.IsWriting() ? Utf8(value) : std::string();
  stream.SerializeString(&text);
  // A managed string cannot be changed in place, so reading puts a new one in the caller's
  // reference. When writing, the reference is left alone and the caller keeps the very same string
  // object.
  if (stream.IsReading()) value = Text(text);
}
bool BitStream_Get_Custom_PropIsReading(VeltoEngine::BitStream* self) { return StreamOf(self).IsReading(); }
bool BitStream_Get_Custom_PropIsWriting(VeltoEngine::BitStream* self) { return StreamOf(self).IsWriting(); }

// --- NetworkView ---------------------------------------------------------------------------------

::NetworkView& ViewOf(ScriptingObjectPtr self) { return NativeReceiver<::NetworkView>(self); }
int32_t NetworkView_Get_Custom_PropStateSynchronization(ScriptingObjectPtr self) {
  return ViewOf(self).GetStateSynchronization();
}
void NetworkView_Set_Custom_PropStateSynchronization(ScriptingObjectPtr self, int32_t mode) {
  ViewOf(self).SetStateSynchronization(mode);
}
ScriptingObjectPtr NetworkView_Get_Custom_PropObserved(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(ViewOf(self).GetObserved());
}
void NetworkView_Set_Custom_PropObserved(ScriptingObjectPtr self, ScriptingObjectPtr value) {
  // The cast to Component is unchecked and relies on the type the managed property declares.
  ViewOf(self).SetObserved(static_cast<Component*>(OptionalNativeObject(value)));
}
int32_t NetworkView_Get_Custom_PropGroup(ScriptingObjectPtr self) { return ViewOf(self).GetGroup(); }
void NetworkView_Set_Custom_PropGroup(ScriptingObjectPtr self, int32_t group) { ViewOf(self).SetGroup(group); }
void NetworkView_CUSTOM_INTERNAL_get_viewID(ScriptingObjectPtr self, ::NetworkViewID& value) {
  value = ViewOf(self).GetViewID();
}
void NetworkView_CUSTOM_INTERNAL_set_viewID(ScriptingObjectPtr self, const ::NetworkViewID& value) {
  ViewOf(self).SetViewID(value);
}
// Returns the scope the view had before the change. False has two meanings: the view was out of
// scope for that player, or no player with that id is in the list, in which case nothing was
// changed.
bool NetworkView_CUSTOM_Internal_SetScope(ScriptingObjectPtr self, int32_t playerIndex, bool relevancy) {
  ::NetworkView& view = ViewOf(self);
  for (const NetworkPlayerEntry& entry : Manager().PlayerList()) {
    if (entry.playerID != playerIndex) continue;
    // Scope is kept by initIndex, not by player id, which is why the list is searched first: an
    // entry with id 5 and initIndex 2 uses scope slot 2. The old value has to be read before
    // SetScope replaces it.
    const bool was = view.IsInScope(entry.initIndex);
    view.SetScope(entry.initIndex, relevancy);
    return was;
  }
  return false;
}
ScriptingObjectPtr NetworkView_CUSTOM_INTERNAL_CALL_Find(const ::NetworkViewID& viewID) {
  return ScriptingWrapperOf(Manager().FindView(viewID));
}

// --- Network -------------------------------------------------------------------------------------

int32_t Network_CUSTOM_InitializeServer(int32_t connections, int32_t port) {
  // The range is tested before the narrowing cast, which would otherwise wrap: port 70000 would
  // become 4464 and the server would open on the wrong port. Failure is a return code, and the
  // manager is not touched.
  if (port < 0 || port > 65535) return kNetworkIncorrectParameters;
  return Manager().InitializeServer(connections, uint16_t(port));
}
int32_t Network_CUSTOM_Connect(ScriptingStringPtr host, int32_t port, ScriptingStringPtr password) {
  // A null host is refused, but a null password is fine: Utf8 turns it into an empty one.
  if (!host || port < 0 || port > 65535) return kNetworkIncorrectParameters;
  return Manager().Connect(Utf8(host), uint16_t(port), Utf8(password));
}
void Network_CUSTOM_Internal_Disconnect(int32_t timeout) {
  // Negative timeouts count as 0. Without that, -1 would become 4294967295 in the unsigned cast.
  Manager().Disconnect(uint32_t(timeout < 0 ? 0 : timeout), true);
}
bool Network_Get_Custom_PropIsServer() { return Manager().IsServer(); }
bool Network_Get_Custom_PropIsClient() { return Manager().IsClient(); }
int32_t Network_Get_Custom_PropPeerType() { return Manager().GetPeerType(); }
float Network_Get_Custom_PropSendRate() { return Manager().GetSendRate(); }
void Network_Set_Custom_PropSendRate(float rate) { Manager().SetSendRate(rate); }
ScriptingStringPtr Network_Get_Custom_PropIncomingPassword() { return Text(Manager().GetIncomingPassword()); }
void Network_Set_Custom_PropIncomingPassword(ScriptingStringPtr password) {
  // Setting null is the same as setting an empty password, because of the conversion in Utf8.
  Manager().SetIncomingPassword(Utf8(password));
}
int32_t Network_Get_Custom_PropDebugLevel() { return Manager().GetDebugLevel(); }
void Network_Set_Custom_PropDebugLevel(int32_t level) { Manager().SetDebugLevel(level); }
bool Network_Get_Custom_PropIsMessageQueueRunning() { return Manager().IsMessageQueueRunning(); }
void Network_Set_Custom_PropIsMessageQueueRunning(bool running) { Manager().SetMessageQueueRunning(running); }
int32_t Network_Get_Custom_PropMaxConnections() { return Manager().GetMaxConnections(); }
int32_t Network_CUSTOM_Internal_GetConnectionCount() { return Manager().GetConnectionCount(); }
int32_t Network_CUSTOM_Internal_GetConnectionID(int32_t index) {
  const std::vector<NetworkPlayerEntry>& players = Manager().PlayerList();
  // Turns a position in the player list into that player's id. The sign is tested before the cast
  // to size_t, where a negative index would become huge. With two players, index 2 gives -1.
  return index >= 0 && size_t(index) < players.size() ? players[size_t(index)].playerID : -1;
}
void Network_CUSTOM_Internal_SetReceivingEnabled(int32_t player, int32_t group, bool enabled) {
  // A false result is logged as an error and goes no further: the script sees no exception and no
  // return value.
  if (!Manager().SetReceivingEnabled(player, group, enabled))
    NetworkError(nullptr, "SetReceivingEnabled failed because the player %d is not connected.", player);
}
void Network_CUSTOM_Internal_SetSendingEnabled(int32_t player, int32_t group, bool enabled) {
  if (!Manager().SetSendingEnabled(player, group, enabled))
    NetworkError(nullptr, "SetSendingEnabled failed because the player %d is not connected.", player);
}

// --- the script kind of a view's state -----------------------------------------------------------

bool SerializeScriptState(Component& script, ::NetworkBitStream& stream, const NetworkMessageInfo& info) {
  // The cast is unchecked, so the component passed in must be a GameBehaviour.
  auto& behaviour = static_cast<GameBehaviour&>(script);
  ScriptingObjectPtr instance = behaviour.GetInstance();
  if (!instance) return false;
  ScriptingMethodPtr method = behaviour.GetCachedMethod(kScriptOnSerializeNetworkView);
  if (!method) return false;
  // Made only after both checks, so scripts without the method cost no managed allocation. Each
  // pass gets a new object, so a BitStream kept from an earlier pass is never bound again.
  auto* bitStream = RuntimeApi::New<VeltoEngine::BitStream>();
  bitStream->Bind(&stream);
  // Lives on this stack frame and is passed by address below, so it must stay alive until Invoke
  // has returned.
  VeltoEngine::NetworkMessageInfo managedInfo{};
  managedInfo.m_TimeStamp = info.timestamp;
  managedInfo.m_Sender.index = info.sender;
  // The managed and the engine id are separate types, so the bytes are copied across; the size
  // assertion at the top keeps this copy inside the field.
  std::memcpy(&managedInfo.m_ViewID, &info.viewID, sizeof info.viewID);
  ScriptingInvocation invocation(method);
  invocation.targetObject = instance;
  invocation.instanceIDForException = behaviour.GetInstanceID();
  // The order of the two additions is the parameter order of the script's method: stream first,
  // then message info. Trimming to the method's signature has to wait until both are in.
  invocation.arguments.AddObject(bitStream);
  invocation.arguments.AddValuePointer(&managedInfo);
  invocation.arguments.TrimToMethod(method);
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
  // The engine's stream belongs to the caller and may end after this pass, so the managed object
  // must let go of it. From here on StreamOf raises an exception for it.
  bitStream->Bind(nullptr);
  return true;
}

// The constructor of the static object below installs the serializer during static initialization,
// before any code here is called. The order between source files is not fixed then, so
// SetScriptStateSerializer must do no more than store the pointer and must not depend on other
// static objects being ready.
struct ScriptStateInstaller {
  ScriptStateInstaller() { ::NetworkView::SetScriptStateSerializer(&SerializeScriptState); }
} s_ScriptStateInstaller;

}  // namespace

// Each name must match the managed class and method exactly, as the compiler cannot check text
// against the function beside it. A function's parameters have to agree with the managed
// declaration in the same way, including which ones go by reference.
VELTO_INTERNAL_CALL("VeltoEngine.NetworkPlayer::Internal_GetIPAddress", NetworkPlayer_CUSTOM_Internal_GetIPAddress);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkPlayer::Internal_GetPort", NetworkPlayer_CUSTOM_Internal_GetPort);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkPlayer::Internal_GetExternalIP", NetworkPlayer_CUSTOM_Internal_GetExternalIP);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkPlayer::Internal_GetExternalPort",
                    NetworkPlayer_CUSTOM_Internal_GetExternalPort);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkPlayer::Internal_GetLocalIP", NetworkPlayer_CUSTOM_Internal_GetLocalIP);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkPlayer::Internal_GetLocalPort", NetworkPlayer_CUSTOM_Internal_GetLocalPort);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkPlayer::Internal_GetPlayerIndex", NetworkPlayer_CUSTOM_Internal_GetPlayerIndex);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkPlayer::Internal_GetGUID", NetworkPlayer_CUSTOM_Internal_GetGUID);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkPlayer::Internal_GetLocalGUID", NetworkPlayer_CUSTOM_Internal_GetLocalGUID);
// Calls that pass a view id, vector or quaternion by reference carry an INTERNAL_ prefix in their
// managed name. The functions behind them receive the engine's own type directly.
VELTO_INTERNAL_CALL("VeltoEngine.NetworkViewID::INTERNAL_get_unassigned", NetworkViewID_CUSTOM_INTERNAL_get_unassigned);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine",
                    NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner",
                    NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString",
                    NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare",
                    NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkMessageInfo::NullNetworkView", NetworkMessageInfo_CUSTOM_NullNetworkView);
// The overloads of Serialize have names of their own because a call is found by name alone. Adding
// another type takes a new name, a new function and a new line here.
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::Serializeb", BitStream_CUSTOM_Serializeb);
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::Serializec", BitStream_CUSTOM_Serializec);
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::Serializes", BitStream_CUSTOM_Serializes);
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::Serializei", BitStream_CUSTOM_Serializei);
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::Serializef", BitStream_CUSTOM_Serializef);
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::INTERNAL_CALL_Serializeq", BitStream_CUSTOM_INTERNAL_CALL_Serializeq);
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::INTERNAL_CALL_Serializev", BitStream_CUSTOM_INTERNAL_CALL_Serializev);
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::INTERNAL_CALL_Serializen", BitStream_CUSTOM_INTERNAL_CALL_Serializen);
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::Serialize", BitStream_CUSTOM_Serialize);
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::get_isReading", BitStream_Get_Custom_PropIsReading);
VELTO_INTERNAL_CALL("VeltoEngine.BitStream::get_isWriting", BitStream_Get_Custom_PropIsWriting);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkView::get_stateSynchronization",
                    NetworkView_Get_Custom_PropStateSynchronization);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkView::set_stateSynchronization",
                    NetworkView_Set_Custom_PropStateSynchronization);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkView::get_observed", NetworkView_Get_Custom_PropObserved);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkView::set_observed", NetworkView_Set_Custom_PropObserved);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkView::get_group", NetworkView_Get_Custom_PropGroup);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkView::set_group", NetworkView_Set_Custom_PropGroup);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkView::INTERNAL_get_viewID", NetworkView_CUSTOM_INTERNAL_get_viewID);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkView::INTERNAL_set_viewID", NetworkView_CUSTOM_INTERNAL_set_viewID);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkView::Internal_SetScope", NetworkView_CUSTOM_Internal_SetScope);
VELTO_INTERNAL_CALL("VeltoEngine.NetworkView::INTERNAL_CALL_Find", NetworkView_CUSTOM_INTERNAL_CALL_Find);
VELTO_INTERNAL_CALL("VeltoEngine.Network::InitializeServer", Network_CUSTOM_InitializeServer);
VELTO_INTERNAL_CALL("VeltoEngine.Network::Connect", Network_CUSTOM_Connect);
VELTO_INTERNAL_CALL("VeltoEngine.Network::Internal_Disconnect", Network_CUSTOM_Internal_Disconnect);
VELTO_INTERNAL_CALL("VeltoEngine.Network::get_isServer", Network_Get_Custom_PropIsServer);
VELTO_INTERNAL_CALL("VeltoEngine.Network::get_isClient", Network_Get_Custom_PropIsClient);
VELTO_INTERNAL_CALL("VeltoEngine.Network::get_peerType", Network_Get_Custom_PropPeerType);
VELTO_INTERNAL_CALL("VeltoEngine.Network::get_sendRate", Network_Get_Custom_PropSendRate);
VELTO_INTERNAL_CALL("VeltoEngine.Network::set_sendRate", Network_Set_Custom_PropSendRate);
VELTO_INTERNAL_CALL("VeltoEngine.Network::get_incomingPassword", Network_Get_Custom_PropIncomingPassword);
VELTO_INTERNAL_CALL("VeltoEngine.Network::set_incomingPassword", Network_Set_Custom_PropIncomingPassword);
VELTO_INTERNAL_CALL("VeltoEngine.Network::get_debugLevel", Network_Get_Custom_PropDebugLevel);
VELTO_INTERNAL_CALL("VeltoEngine.Network::set_debugLevel", Network_Set_Custom_PropDebugLevel);
VELTO_INTERNAL_CALL("VeltoEngine.Network::get_isMessageQueueRunning", Network_Get_Custom_PropIsMessageQueueRunning);
VELTO_INTERNAL_CALL("VeltoEngine.Network::set_isMessageQueueRunning", Network_Set_Custom_PropIsMessageQueueRunning);
VELTO_INTERNAL_CALL("VeltoEngine.Network::get_maxConnections", Network_Get_Custom_PropMaxConnections);
// Network::get_connections uses this call with the next one: the count sets the array's length and
// the ids fill it, so both must describe the same list of players.
VELTO_INTERNAL_CALL("VeltoEngine.Network::Internal_GetConnectionCount", Network_CUSTOM_Internal_GetConnectionCount);
VELTO_INTERNAL_CALL("VeltoEngine.Network::Internal_GetConnectionID", Network_CUSTOM_Internal_GetConnectionID);
VELTO_INTERNAL_CALL("VeltoEngine.Network::Internal_SetReceivingEnabled", Network_CUSTOM_Internal_SetReceivingEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.Network::Internal_SetSendingEnabled", Network_CUSTOM_Internal_SetSendingEnabled);
