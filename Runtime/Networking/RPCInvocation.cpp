/*
 * Runs remote calls on scripts. ReceiveRPC unpacks an arriving call, and either passes it on to
 * one target or relays it and runs it locally through InvokeRPCOnScripts. That function looks for
 * a script with the method (FindRPCMethod) and has InvokeRPCMethod decode the arguments and call
 * it. No parameter types travel with a call: the bits are read according to the signature of the
 * method found, so the reading position has to be restored before each attempt.
 */
#include "Runtime/Networking/RPCInvocation.h"

#include <cstring>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/StringCoder.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace {

// ECMA-335 element-type codes of the parameter types an RPC takes.
constexpr int kTypeBoolean = 0x02;
constexpr int kTypeI4 = 0x08;
constexpr int kTypeR4 = 0x0c;
constexpr int kTypeString = 0x0e;
constexpr int kTypeValueType = 0x11;
constexpr int kTypeSZArray = 0x1d;

/// The managed NetworkMessageInfo's layout: timestamp, sender's player id, view id.
struct RPCMessageInfo {
  // InvokeRPCMethod hands managed code a pointer to this struct, so order and sizes must stay as
  // they are: 8 + 4 + 12 bytes, without padding.
  double timestamp;
  int32_t sender;
  NetworkViewID viewID;
};
static_assert(sizeof(RPCMessageInfo) == 24);

/// Value storage of one call's arguments; ten parameters of at most 24 bytes fit in the block.
class ArgumentBlock {
 public:
  void* Take(size_t size) {
    // Rounds up to a multiple of 4, so each value starts aligned for the ints and floats stored
    // here. The largest request is a quaternion's 16 bytes, and the block holds 64 of those.
    size = (size + 3) & ~size_t(3);
    if (m_Used + size > sizeof m_Bytes) return nullptr;
    void* at = m_Bytes + m_Used;
    m_Used += size;
    return at;
  }

 private:
  alignas(8) uint8_t m_Bytes[1024];
  size_t m_Used = 0;
};

std::set<std::string>& Names() {
  // Built on first use, so names can be registered however early the first call comes.
  static std::set<std::string> names;
  return names;
}

int32_t ViewInstanceID(const NetworkView* view) { return view ? view->GetInstanceID() : 0; }

bool ReadRPCInt(netpeer::BitStream& stream, int32_t& value) {
  // The value is set only when all 32 bits could be read; on failure the caller's value stays.
  uint32_t bits = 0;
  if (!stream.ReadUInt32(bits)) return false;
  value = int32_t(bits);
  return true;
}

bool ReadFloat(netpeer::BitStream& stream, float& value) {
  uint32_t bits = 0;
  if (!stream.ReadUInt32(bits)) return false;
  // The 32 bits are the float's own representation, copied without any numeric conversion.
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

/// The element size of a supported array element class, 0 for others.
int32_t ArrayElementSize(ScriptingClassPtr element) {
  const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  // Must come before the comparisons: a null element would equal any class pointer that is itself
  // null.
  if (!element) return 0;
  if (element == common.boolean || element == common.byteClass) return 1;
  if (element == common.int32 || element == common.floatClass || element == core.networkPlayer) return 4;
  // These sizes are also the wire sizes, since InvokeRPCMethod reads elements straight into the
  // array: three 32-bit fields for a view id, three floats for a vector.
  if (element == core.networkViewID || element == core.vector3) return 12;
  if (element == core.quaternion) return 16;
  return 0;
}

}  // namespace

void RegisterRPCName(const char* name) {
  // The insert fails for a name already known, so the manager hears of each name once. Without a
  // manager the name just stays in the set, where GetRegisteredScriptRPCNames offers it.
  if (!name || !Names().insert(name).second) return;
  if (NetworkManager* manager = GetNetworkManagerPtr()) manager->RegisterScriptRPC(name);
}

const std::set<std::string>& GetRegisteredScriptRPCNames() { return Names(); }

bool IsRPCArrayElementSupported(ScriptingClassPtr elementClass) { return ArrayElementSize(elementClass) != 0; }

ScriptingStringPtr ReadRPCStringArgument(netpeer::BitStream& stream) {
  std::string text;
  // Text that can't be decoded gives null, which InvokeRPCMethod passes on as the argument.
  if (!netpeer::DecodeString(text, netpeer::kStringCoderLimit, stream)) return nullptr;
  return CreateScriptingStringFromUTF8(text.data(), text.size());
}

int32_t FindRPCMethod(Component& component, const char* name, NetworkView* view, ScriptingMethodPtr& method) {
  // The answer has three values: 1 for a usable method, 0 when this script lacks it and the search
  // may go on, and -1 for an error that has already been logged and ends the search.
  if (!component.IsDerivedFromClassID(kGameBehaviourClassID)) {
    ErrorStringObject("RPC call failed because the observed object is not a script.", ViewInstanceID(view));
    return -1;
  }
  auto& script = static_cast<GameBehaviour&>(component);
  ScriptingClassPtr klass = script.GetScriptClass();
  method =
      klass ? ScriptingClass::FindMethodWithFlags(klass, name, -1, kScriptingMethodInstanceOnly) : ScriptingMethodPtr{};
  if (method) {
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // If the attribute class itself is missing, no method counts as marked and the call is
    // refused.
    if (core.rpc && ScriptingMethod::HasAttribute(method, core.rpc)) return 1;
    ErrorStringObject(FormatString("RPC call failed because the function '%s' in '%s' does not have the RPC "
                                   "attribute. You need to add the RPC attribute in front of the function declaration",
                                   name, ScriptingClass::GetName(ScriptingMethod::GetClass(method))),
                      ViewInstanceID(view));
    return -1;
  }
  // A loaded class without the method isn't an error yet, as another script on the object may have
  // it.
  if (klass) return 0;
  ErrorStringObject(FormatString("RPC call failed because the script couldn't be loaded. The function was '%s'.", name),
                    ViewInstanceID(view));
  return -1;
}

bool InvokeRPCMethod(GameBehaviour& script, ScriptingMethodPtr method, netpeer::BitStream& stream,
                     const netpeer::PeerAddress& sender, const NetworkViewID& viewID, uint64_t timestamp,
                     NetworkView* view) {
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  // Milliseconds become seconds, so 1500 arrives as 1.5. The sender stays -1 when there is no
  // manager to look it up.
  RPCMessageInfo info{double(timestamp) / 1000.0, -1, viewID};
  if (NetworkManager* manager = GetNetworkManagerPtr()) info.sender = manager->FindPlayerID(sender);

  // The invocation gets pointers into this block and to info, so both must live until Invoke has
  // returned.
  ArgumentBlock block;
  ScriptingInvocation invocation(method);
  // Two kinds of failure: mismatch means the signature can't be served and ends the loop, while ok
  // turns false when bits are missing. Both are judged after the loop, before anything is called.
  bool mismatch = false;
  bool ok = true;
  const int count = ScriptingMethod::GetParameterCount(method);
  if (count > ScriptingArguments::kMaxArguments) mismatch = true;
  for (int i = 0; i < count && !mismatch; ++i) {
    ScriptingTypePtr type = ScriptingMethod::GetParameterType(method, i);
    const int kind = ScriptingType::GetKind(type);
    ScriptingClassPtr klass = ScriptingType::GetClass(type);
    switch (kind) {
      case kTypeBoolean: {
        bool bit = false;
        // A bool takes a single bit, so what follows it needn't start on a byte boundary. After a
        // failed read the loop goes on and still adds an argument, as the check at the end
        // prevents the call.
        ok &= stream.ReadBit(bit);
        invocation.arguments.AddBoolean(bit);
        break;
      }
      case kTypeI4: {
        int32_t value = 0;
        ok &= ReadRPCInt(stream, value);
        invocation.arguments.AddInt(value);
        break;
      }
      case kTypeR4: {
        float value = 0;
        ok &= ReadFloat(stream, value);
        invocation.arguments.AddFloat(value);
        break;
      }
      case kTypeString:
        invocation.arguments.AddObject(reinterpret_cast<ScriptingObjectPtr>(ReadRPCStringArgument(stream)));
        break;
      case kTypeSZArray: {
        ScriptingClassPtr element = ScriptingClass::GetElementType(klass);
        const int32_t size = ArrayElementSize(element);
        uint32_t length = 0;
        if (size == 0) {
          // Arrays of any other kind (strings among them) have no wire form.
          mismatch = true;
          // Leaves only the switch; the loop then ends because mismatch is part of its condition.
          break;
        }
        // The count is bounded by the bits left and a fixed limit before the array is made.
        if (!stream.ReadUInt32(length) || length > kMaxRPCArrayElements ||
            uint64_t(length) * uint64_t(size) * 8 > stream.GetNumberOfUnreadBits()) {
          ok = false;
          invocation.arguments.AddArray(nullptr);
          break;
        }
        ScriptingArrayPtr array = ScriptingArray::New(element, size, length);
        // An empty array has no element 0 whose address could be taken, so the read is skipped.
        if (length > 0) ok &= stream.ReadBytes(ScriptingArray::ElementAddress(array, 0, size), size_t(length) * size);
        invocation.arguments.AddArray(array);
        break;
      }
      case kTypeValueType: {
        // Filled in by the receiver and not read from the stream: a method taking an int and a
        // NetworkMessageInfo consumes 32 bits.
        if (klass == core.networkMessageInfo) {
          invocation.arguments.AddValuePointer(&info);
        } else if (klass == core.networkPlayer) {
          auto* value = static_cast<int32_t*>(block.Take(sizeof(int32_t)));
          ok &= ReadRPCInt(stream, *value);
          invocation.arguments.AddValuePointer(value);
        } else if (klass == core.networkViewID) {
          // Constructed in the block, which provides only raw bytes and never runs destructors;
          // the type needs none.
          auto* value = new (block.Take(sizeof(NetworkViewID))) NetworkViewID();
          ok &= NetworkViewID::Read(stream, *value);
          invocation.arguments.AddValuePointer(value);
        } else if (klass == core.vector3 || klass == core.quaternion) {
          const int n = klass == core.vector3 ? 3 : 4;
          auto* value = static_cast<float*>(block.Take(sizeof(float) * size_t(n)));
          for (int c = 0; c < n; ++c) ok &= ReadFloat(stream, value[c]);
          invocation.arguments.AddValuePointer(value);
        } else {
          mismatch = true;
        }
        break;
      }
      default: mismatch = true; break;
    }
  }
  // Nothing has been called up to here, so a call that doesn't fit has no effect on the script.
  if (mismatch || !ok) {
    ErrorStringObject(
        FormatString("Failed to invoke arriving RPC method because the parameters didn't match the "
                     "function declaration. '%s' of '%s'.",
                     ScriptingMethod::GetName(method), ScriptingClass::GetName(ScriptingMethod::GetClass(method))),
        ViewInstanceID(view));
    return false;
  }
  invocation.targetObject = script.GetInstance();
  invocation.instanceIDForException = script.GetInstanceID();
  ScriptingExceptionPtr exception = nullptr;
  ScriptingObjectPtr result = invocation.Invoke(&exception);
  // An exception counts as failure, and InvokeRPCOnScripts then goes on to the next script.
  if (exception) return false;
  // A returned object is offered as a coroutine, which lets an RPC method run on over several
  // frames.
  if (result) script.TryStartCoroutine(method, result);
  return true;
}

bool InvokeRPCOnScripts(GameObject& object, const char* name, netpeer::BitStream& stream,
                        const netpeer::PeerAddress& sender, const NetworkViewID& viewID, uint64_t timestamp,
                        NetworkView* view) {
  // The arguments begin here, behind the view id and mode already read by ReceiveRPC.
  const uint32_t start = stream.GetReadOffset();
  bool found = false;
  for (int32_t i = 0; i < object.GetComponentCount(); ++i) {
    if (object.GetComponentClassIDAtIndex(i) != kGameBehaviourClassID) continue;
    Component& component = object.GetComponentAtIndex(i);
    ScriptingMethodPtr method;
    const int32_t answer = FindRPCMethod(component, name, view, method);
    // FindRPCMethod has logged the reason, so the search ends without a second message.
    if (answer < 0) return false;
    if (answer == 0) continue;
    found = true;
    // An earlier script may have consumed some of the arguments before failing. Rewind goes back
    // to the very start of the stream, hence the skip to the arguments.
    stream.Rewind();
    stream.SkipBits(start);
    // The first script that takes the call ends the search, so later scripts with the same method
    // aren't called.
    if (InvokeRPCMethod(static_cast<GameBehaviour&>(component), method, stream, sender, viewID, timestamp, view))
      return true;
  }
  // Reported only if no script had the method; a method that was found but failed is a different
  // case.
  if (!found)
    ErrorStringObject(FormatString("RPC call failed because the function '%s' does not exist in any script attached "
                                   "to'%s'",
                                   name, object.GetName()),
                      ViewInstanceID(view));
  return false;
}

// --- the manager's handler of script calls -------------------------------------------------------

void NetworkManager::ReceiveRPC(const netpeer::RPCCallRecord& call) {
  // Works on its own copy of the call's bits, which can be rewound and read again. They begin with
  // the view id, then three mode bits, of which the lower two are compared as the mode.
  netpeer::BitStream stream;
  stream.WriteStreamBits(call.data, call.bitCount);
  NetworkViewID viewID;
  uint8_t mode = 0;
  NetworkViewID::Read(stream, viewID);
  stream.ReadBits(&mode, 3);
  NetworkLog(nullptr, "Received RPC '%s'- mode %d - sender %s", call.name, mode & 3, call.sender.ToString().c_str());
  // Comes before any relaying or running, so a call refused here has no further effect.
  if (!AdmitRelayedCall(call.sender, call.name)) return;

  bool relay = false;
  // Only mode 3 has this extra bit. When it is set, a 32-bit target player follows, and the call
  // is passed on without being run here.
  if ((mode & 3) == 3 && stream.GetNumberOfUnreadBits() > 0) stream.ReadBit(relay);
  if (relay) {
    uint32_t target = 0;
    if (!stream.ReadUInt32(target)) {
      NetworkError(nullptr, "RPC '%s' to relay is cut short; it was dropped.", call.name);
      return;
    }
    netpeer::BitStream passed;
    viewID.Write(passed);
    passed.WriteBits(&mode, 3);
    // The message is rebuilt with the relay bit cleared and without the target, so the receiver
    // runs the call and doesn't pass it on again.
    passed.Write0();
    uint32_t rest = stream.GetNumberOfUnreadBits();
    uint8_t small[1999];
    std::vector<uint8_t> large;
    uint8_t* buffer = small;
    // Rounded up to whole bytes: 15992 bits just fill the 1999 bytes, and 15993 need 2000 and go
    // to the heap.
    if ((rest + 7) / 8 > sizeof small) {
      large.resize((rest + 7) / 8);
      buffer = large.data();
    }
    stream.ReadBits(buffer, rest);
    passed.WriteBits(buffer, rest);
    RelayTargetedRPC(call.name, passed, int32_t(target));
    return;
  }

  NetworkView* view = FindView(viewID);
  if (!view) {
    ErrorString(FormatString("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", call.name,
                             viewID.ToString().c_str()));
    return;
  }
  if (!MayReceiveFromGroup(call.sender, view->GetGroup())) {
    NetworkInfo(nullptr, "RPC %s is ignored since the group of the network view is disabled.", call.name);
    return;
  }
  // Remembered because relaying needs the whole message from its start, while the local call needs
  // only the arguments. With a short view id they begin at bit 16 + 3 = 19, or at 20 in mode 3.
  const uint32_t argumentsStart = stream.GetReadOffset();
  stream.Rewind();
  RelayRPC(call.name, mode, viewID, view->GetGroup(), call.remoteTime, call.sender, stream);
  stream.Rewind();
  // Back to the arguments, since InvokeRPCOnScripts takes the current position as their start.
  stream.SkipBits(argumentsStart);
  InvokeRPCOnScripts(view->GetGameObject(), call.name, stream, call.sender, viewID, call.remoteTime, view);
}
