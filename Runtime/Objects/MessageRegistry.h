#pragma once
// Built-in messages: named, numbered events with one typed argument that engine code sends to
// components and scripts ("OnTriggerEnter", "OnTransformParentChanged", ...).
//
// Classes register a handler per message from their class initialisers (or, for script
// behaviours, one generic handler for every message scripts may receive). At start-up
// CreateMessageRegistry numbers the messages (ids follow the byte order of the names), and
// BuildMessageHandlerTable gives every class the handlers of its bases and precomputes a
// message x class bit matrix, so a delivery skips a component with one bit test. Main thread
// only; read-only once the table is built.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
struct ScriptingObject;

/// Parameter type codes of messages: 0 none, below 100000 a class id (an engine object of that
/// class or a derived one), then the value kinds below.
enum : int32_t {
  kMessageParameterNone = 0,
  kMessageParameterInt = 100000,
  kMessageParameterBool = 100001,
  kMessageParameterFloat = 100002,
  kMessageParameterControllerHit = 100003,
  kMessageParameterCollision = 100004,
  kMessageParameterVelocityChange = 100005,
  kMessageParameterAnimatorMove = 100006,
  kMessageParameterCollision2D = 100007,
  kMessageParameterAudioMixerFloat = 100008,
  kMessageParameterAudioMixerFlag = 100009,
  kMessageParameterCollider2DUpdate = 100010,
};

struct MessageIdentifier {
  enum Options : int32_t {
    kSendToScripts = 1,
    /// Kept out of the registry: no id, cannot be sent through the matrix.
    kDontSendToRegistry = 2,
    kDontSendToDisabledScripts = 4,
  };

  constexpr MessageIdentifier(const char* name, int32_t type, int32_t messageOptions, const char* scriptType)
      : messageName(name), scriptParameterName(scriptType), parameterType(type), options(messageOptions) {}

  const char* messageName;
  /// The argument's type as scripts see it, where it differs from the native one; or null.
  const char* scriptParameterName;
  /// -1 until the registry numbers the message.
  int32_t messageID = -1;
  int32_t parameterType;
  int32_t options;
};

// The built-in messages, as k<MessageName> (for example kOnTransformParentChanged).
#define VELTO_MESSAGE(name, type, options, scriptType) extern MessageIdentifier k##name;
#include "Runtime/Objects/MessageList.inc"
#undef VELTO_MESSAGE

/// The argument of one delivery: its type code, an 8-byte payload and an optional managed
/// payload. A message without argument is sent with all three zero.
struct MessageData {
  int32_t type = 0;
  union {
    int64_t intValue;
    float floatValue;
    bool boolValue;
    Object* objectValue;
    void* pointerValue;
  } data = {0};
  ScriptingObject* scriptingObject = nullptr;

  static MessageData FromInt(int32_t value) {
    MessageData d;
    d.type = kMessageParameterInt;
    d.data.intValue = value;
    return d;
  }
  static MessageData FromBool(bool value) {
    MessageData d;
    d.type = kMessageParameterBool;
    d.data.boolValue = value;
    return d;
  }
  static MessageData FromFloat(float value) {
    MessageData d;
    d.type = kMessageParameterFloat;
    d.data.floatValue = value;
    return d;
  }
  /// An object argument carries the class id of its parameter type.
  static MessageData FromObject(Object* value, int32_t classID) {
    MessageData d;
    d.type = classID;
    d.data.objectValue = value;
    return d;
  }
};

using MessageHandlerFunction = void (*)(Object* receiver, int32_t messageID, MessageData& data);
using CanHandleMessageFunction = bool (*)(Object* receiver, int32_t messageID, MessageData& data);

/// One class's handlers, indexed by message id.
class MessageForwarder {
 public:
  MessageForwarder();

  /// A handler for the id, else (with a generic handler) whether scripts receive the message.
  bool HasMessageCallback(const MessageIdentifier& message) const;
  /// A handler for the id; otherwise the generic can-handle answer for messages scripts receive.
  bool WillHandleMessage(Object* receiver, const MessageIdentifier& message) const;
  /// The class's handler for the id, else the generic handler.
  void CallMessage(Object* receiver, int32_t messageID, MessageData& data) const;

  void RegisterMessageCallback(int32_t messageID, MessageHandlerFunction handler, int32_t parameterType);
  void RegisterAllMessagesHandler(MessageHandlerFunction handler, CanHandleMessageFunction canHandle);
  /// Fills every id without a handler from the base and takes its generic handler when this
  /// class has none (the can-handle function is not inherited).
  void AddBaseMessages(const MessageForwarder& base);

  MessageHandlerFunction GetHandler(int32_t messageID) const;
  /// The parameter type code registered for the id (0 where none).
  int32_t GetParameterType(int32_t messageID) const;
  MessageHandlerFunction GetGenericHandler() const { return m_GenericHandler; }

 private:
  dynamic_array<MessageHandlerFunction> m_Handlers;
  dynamic_array<int32_t> m_ParameterTypes;
  MessageHandlerFunction m_GenericHandler = nullptr;
  CanHandleMessageFunction m_GenericCanHandle = nullptr;
};

/// The global message table.
class MessageHandler {
 public:
  MessageHandler();

  /// Whether the class handles the message: one bit of the matrix (false outside it).
  bool HasMessageCallback(int32_t messageID, int32_t classID) const {
    if (uint32_t(messageID) >= uint32_t(m_MessageCount) || uint32_t(classID) >= uint32_t(m_ClassCount)) return false;
    size_t bit = size_t(classID) + size_t(m_ClassCount) * size_t(messageID);
    return (m_Matrix[bit >> 5] >> (bit & 31)) & 1u;
  }
  /// Switches one bit of the matrix (nothing outside it); physics turns its classes'
  /// "OnTransformChanged" off while it writes simulated poses.
  void SetMessageCallbackBit(int32_t messageID, int32_t classID, bool enabled) {
    if (uint32_t(messageID) >= uint32_t(m_MessageCount) || uint32_t(classID) >= uint32_t(m_ClassCount)) return;
    size_t bit = size_t(classID) + size_t(m_ClassCount) * size_t(messageID);
    if (enabled)
      m_Matrix[bit >> 5] |= 1u << (bit & 31);
    else
      m_Matrix[bit >> 5] &= ~(1u << (bit & 31));
  }
  /// Calls the class's handler (or generic handler) for the message.
  void HandleMessage(Object* receiver, int32_t classID, int32_t messageID, MessageData& data) const;
  bool WillHandleMessage(Object* receiver, int32_t classID, const MessageIdentifier& message) const;
  /// The forwarder of a class of the table (an empty one outside it).
  const MessageForwarder& GetForwarder(int32_t classID) const;

  int32_t GetClassCount() const { return m_ClassCount; }
  int32_t GetMessageCount() const { return m_MessageCount; }
  /// The record of a numbered message; ids must be below the message count.
  const MessageIdentifier& GetMessage(int32_t messageID) const { return m_Messages[size_t(messageID)]; }
  /// The id of a registered message name, or -1.
  int32_t MessageNameToID(const char* name) const;
  bool IsTableBuilt() const { return m_TableBuilt; }

 private:
  friend void CreateMessageRegistry();
  friend void BuildMessageHandlerTable();

  dynamic_array<uint32_t> m_Matrix;
  int32_t m_ClassCount = 0;
  int32_t m_MessageCount = 0;
  dynamic_array<MessageForwarder> m_Forwarders;
  dynamic_array<MessageIdentifier> m_Messages;
  bool m_TableBuilt = false;
};

/// Links an additional record into the global message list; before CreateMessageRegistry.
void AddMessageIdentifier(MessageIdentifier& message);
/// Creates the table and numbers the messages of the global list (after the class registry is
/// built, before the class initialisers). Conflicting definitions of a name are reported; the
/// first stays.
void CreateMessageRegistry();
/// Stores a class's handler for a message; from the class initialisers. Registrations for a
/// message without id or after the table was built are reported and ignored.
void RegisterMessageCallback(int32_t classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                             int32_t parameterType);
/// Gives a class one generic handler for every message scripts may receive.
void RegisterMessageTarget(int32_t classID, MessageHandlerFunction handler, CanHandleMessageFunction canHandle);
/// Merges base classes' handlers and builds the matrix (after the class post-initialisers).
void BuildMessageHandlerTable();
/// The table; CreateMessageRegistry must have run.
MessageHandler& GetMessageClassTable();
bool HasMessageClassTable();
/// Frees the table (the game object class's cleanup).
void DestroyMessageRegistry();

/// Delivers the message to one object when its class handles it (nothing otherwise).
void SendMessageDirect(Object& object, const MessageIdentifier& message, MessageData& data);

namespace MessageRegistry {
const char* GetMessageName(int32_t messageID);
int32_t GetMessageOptions(int32_t messageID);
const MessageIdentifier& GetMessage(int32_t messageID);
int32_t GetMessageCount();
}  // namespace MessageRegistry
