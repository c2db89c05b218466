/*
 * Numbers the messages, collects the handlers that classes register and turns them into the table
 * that deliveries consult. The steps build on each other: start-up links the records into a global
 * list, CreateMessageRegistry gives them ids, registrations use those ids to fill a pending
 * forwarder per class, and BuildMessageHandlerTable merges the bases, hands the forwarders to the
 * table and empties the pending list. SendMessageDirect then tests one matrix bit before the
 * class's forwarder picks its specific or generic handler.
 */
#include "Runtime/Objects/MessageRegistry.h"

#include <cstdio>
#include <map>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"

// The list is expanded twice in this file: here it defines the records, with each name turned into
// its string, and below it gathers their addresses in the same order.
#define VELTO_MESSAGE(name, type, options, scriptType) MessageIdentifier k##name(#name, type, options, scriptType);
#include "Runtime/Objects/MessageList.inc"
#undef VELTO_MESSAGE

namespace {

MessageIdentifier* const kBuiltinMessages[] = {
#define VELTO_MESSAGE(name, type, options, scriptType) &k##name,
#include "Runtime/Objects/MessageList.inc"
#undef VELTO_MESSAGE
};

// The global message list, in registration order.
dynamic_array<MessageIdentifier*>* g_MessageList = nullptr;
MessageHandler* g_MessageHandler = nullptr;
// Handlers registered before the table is built, indexed by class id.
dynamic_array<MessageForwarder>* g_PendingForwarders = nullptr;
// -1 means not looked up yet; GrowPendingForwarders fills it once and DestroyMessageRegistry
// resets it.
int32_t g_LargestComponentClassID = -1;

// Created on first use, so a record can be linked whether or not the start-up callback has run.
dynamic_array<MessageIdentifier*>& MessageList() {
  if (!g_MessageList) g_MessageList = NewWithLabel<dynamic_array<MessageIdentifier*>>(kMemPermanent, kMemPermanent);
  return *g_MessageList;
}

void LinkBuiltinMessages(void*) {
  for (MessageIdentifier* message : kBuiltinMessages) MessageList().push_back(message);
}

void EmptyMessageList(void*) {
  DeleteWithLabel(g_MessageList, kMemPermanent);
  g_MessageList = nullptr;
}

StartupCallbackRegistration g_MessageListStartup(&LinkBuiltinMessages, &EmptyMessageList);

dynamic_array<MessageForwarder>& PendingForwarders() {
  if (!g_PendingForwarders)
    g_PendingForwarders = NewWithLabel<dynamic_array<MessageForwarder>>(kMemPermanent, kMemPermanent);
  return *g_PendingForwarders;
}

void GrowPendingForwarders(int32_t classID) {
  if (g_LargestComponentClassID < 0) {
    dynamic_array<int32_t> components(kMemTempAlloc);
    FindDerivedClasses(kComponentClassID, components, false);
    g_LargestComponentClassID = components.empty() ? 0 : components.back();
  }
  // Sizing for the largest component class at once avoids growing the list with each component
  // registration. If that id is 300, registering class 50 makes 301 entries and class 400 makes
  // 401.
  size_t needed = size_t(classID > g_LargestComponentClassID ? classID : g_LargestComponentClassID) + 1;
  dynamic_array<MessageForwarder>& forwarders = PendingForwarders();
  while (forwarders.size() < needed) forwarders.push_back(MessageForwarder());
}

// Refuses registrations that cannot take effect, saying why.
bool CanRegisterHandler(int32_t classID, const char* what) {
  if (classID < 0 || classID >= kMaxClassIDs) {
    ErrorString(FormatString("%s for class %d ignored: the class id is out of range.", what, classID));
    return false;
  }
  // Once the table is built the pending list is no longer read, so a later registration would have
  // no effect.
  if (g_MessageHandler && g_MessageHandler->IsTableBuilt()) {
    ErrorString(
        FormatString("%s for class %d registered after the message table was built; it is ignored.", what, classID));
    return false;
  }
  return true;
}

}  // namespace

// --- MessageForwarder ----------------------------------------------------------------------------

MessageForwarder::MessageForwarder() : m_Handlers(kMemPermanent), m_ParameterTypes(kMemPermanent) {}

// Answers for the class as a whole, without a receiver, which is what one matrix bit can store.
// WillHandleMessage can also ask about a single object.
bool MessageForwarder::HasMessageCallback(const MessageIdentifier& message) const {
  if (GetHandler(message.messageID)) return true;
  if (m_GenericHandler) return (message.options & MessageIdentifier::kSendToScripts) != 0;
  return false;
}

bool MessageForwarder::WillHandleMessage(Object* receiver, const MessageIdentifier& message) const {
  if (GetHandler(message.messageID)) return true;
  if (!m_GenericHandler || !(message.options & MessageIdentifier::kSendToScripts)) return false;
  // Without a can-handle function, the generic handler counts as accepting whatever scripts may
  // receive.
  if (!m_GenericCanHandle) return true;
  MessageData none;
  return m_GenericCanHandle(receiver, message.messageID, none);
}

// The send-to-scripts option is not checked here, so the caller has to ask HasMessageCallback or
// the matrix first, as SendMessageDirect does.
void MessageForwarder::CallMessage(Object* receiver, int32_t messageID, MessageData& data) const {
  if (MessageHandlerFunction handler = GetHandler(messageID))
    handler(receiver, messageID, data);
  else if (m_GenericHandler)
    m_GenericHandler(receiver, messageID, data);
}

void MessageForwarder::RegisterMessageCallback(int32_t messageID, MessageHandlerFunction handler,
                                               int32_t parameterType) {
  if (messageID < 0) return;
  // Both arrays grow together so that one index serves both. Registering id 7 in an empty
  // forwarder makes each 8 long, with null handlers and type 0 in the gaps. Registering an id
  // again replaces its handler.
  if (m_Handlers.size() <= size_t(messageID)) {
    m_Handlers.resize_initialized(size_t(messageID) + 1, nullptr);
    m_ParameterTypes.resize_initialized(size_t(messageID) + 1, 0);
  }
  m_Handlers[size_t(messageID)] = handler;
  m_ParameterTypes[size_t(messageID)] = parameterType;
}

void MessageForwarder::RegisterAllMessagesHandler(MessageHandlerFunction handler, CanHandleMessageFunction canHandle) {
  m_GenericHandler = handler;
  m_GenericCanHandle = canHandle;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base) {
  if (m_Handlers.size() < base.m_Handlers.size()) {
    m_Handlers.resize_initialized(base.m_Handlers.size(), nullptr);
    m_ParameterTypes.resize_initialized(base.m_Handlers.size(), 0);
  }
  for (size_t i = 0; i < base.m_Handlers.size(); ++i) {
    // A class's own handler overrides the base's. Handler and type are taken over together,
    // because the type describes the argument that this handler expects.
    if (m_Handlers[i]) continue;
    m_Handlers[i] = base.m_Handlers[i];
    m_ParameterTypes[i] = base.m_ParameterTypes[i];
  }
  if (!m_GenericHandler) m_GenericHandler = base.m_GenericHandler;
}

MessageHandlerFunction MessageForwarder::GetHandler(int32_t messageID) const {
  return messageID >= 0 && size_t(messageID) < m_Handlers.size() ? m_Handlers[size_t(messageID)] : nullptr;
}

int32_t MessageForwarder::GetParameterType(int32_t messageID) const {
  return messageID >= 0 && size_t(messageID) < m_ParameterTypes.size() ? m_ParameterTypes[size_t(messageID)] : 0;
}

// --- MessageHandler ------------------------------------------------------------------------------

MessageHandler::MessageHandler() : m_Matrix(kMemPermanent), m_Forwarders(kMemPermanent), m_Messages(kMemPermanent) {}

void MessageHandler::HandleMessage(Object* receiver, int32_t classID, int32_t messageID, MessageData& data) const {
  GetForwarder(classID).CallMessage(receiver, messageID, data);
}

bool MessageHandler::WillHandleMessage(Object* receiver, int32_t classID, const MessageIdentifier& message) const {
  return GetForwarder(classID).WillHandleMessage(receiver, message);
}

const MessageForwarder& MessageHandler::GetForwarder(int32_t classID) const {
  // One shared empty forwarder stands in for unknown classes, and calling a message on it does
  // nothing. The unsigned comparison also sends negative ids there, as -1 becomes 4294967295.
  static const MessageForwarder kNone;
  return uint32_t(classID) < uint32_t(m_Forwarders.size()) ? m_Forwarders[size_t(classID)] : kNone;
}

int32_t MessageHandler::MessageNameToID(const char* name) const {
  for (const MessageIdentifier& message : m_Messages)
    if (std::strcmp(message.messageName, name) == 0) return message.messageID;
  return -1;
}

// --- registry ------------------------------------------------------------------------------------

void AddMessageIdentifier(MessageIdentifier& message) { MessageList().push_back(&message); }

void CreateMessageRegistry() {
  // Starting over also discards the pending handlers, so classes have to register again
  // afterwards.
  if (g_MessageHandler) DestroyMessageRegistry();
  g_MessageHandler = new MessageHandler();

  struct ByName {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
  };
  // Comparing the text rather than the pointers brings records of the same name together even when
  // their strings are stored separately. The order of this map becomes the order of the ids.
  std::map<const char*, const MessageIdentifier*, ByName> byName;
  for (const MessageIdentifier* message : MessageList()) {
    if (message->options & MessageIdentifier::kDontSendToRegistry) continue;
    // A failed emplace leaves the earlier entry in place, so the position refers to the first
    // definition, and later ones are compared with that.
    auto [position, inserted] = byName.emplace(message->messageName, message);
    if (inserted) continue;
    const MessageIdentifier& first = *position->second;
    std::string conflict = std::string("There are conflicting definitions of the message: ") + message->messageName +
                           ". The parameter of one message has to be the same across all definitions of that message.";
    if (first.parameterType != message->parameterType) ErrorString(conflict);
    // strcmp cannot take null, which is what a record without a script type holds.
    const char* a = first.scriptParameterName ? first.scriptParameterName : "";
    const char* b = message->scriptParameterName ? message->scriptParameterName : "";
    if (std::strcmp(a, b) != 0) ErrorString(conflict);
    if (first.options != message->options)
      ErrorString(std::string("There are conflicting options of the message: ") + message->messageName);
  }

  int32_t id = 0;
  for (const auto& entry : byName) {
    MessageIdentifier copy = *entry.second;
    // Ids count up together with the appended copies, so an id is also the index into m_Messages,
    // and GetMessage relies on that. OnA and OnB alone would get 0 and 1, whichever was linked
    // first.
    copy.messageID = id++;
    g_MessageHandler->m_Messages.push_back(copy);
  }
  g_MessageHandler->m_MessageCount = id;
  // The table numbered its own copies, while senders and registrations use the original records,
  // so the ids are written back to them. Duplicates of a name all receive the same id.
  for (MessageIdentifier* message : MessageList()) {
    if (message->options & MessageIdentifier::kDontSendToRegistry) continue;
    message->messageID = g_MessageHandler->MessageNameToID(message->messageName);
  }
}

void RegisterMessageCallback(int32_t classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                             int32_t parameterType) {
  std::string what = std::string("Message handler of ") + message.messageName;
  if (!CanRegisterHandler(classID, what.c_str())) return;
  // A record has no id if it is kept out of the registry or if CreateMessageRegistry has not
  // numbered it yet.
  if (message.messageID < 0) {
    ErrorString(FormatString("%s for class %d ignored: the message has no id.", what.c_str(), classID));
    return;
  }
  // The list must be grown first, because it is indexed by class id without a further check.
  GrowPendingForwarders(classID);
  PendingForwarders()[size_t(classID)].RegisterMessageCallback(message.messageID, handler, parameterType);
}

void RegisterMessageTarget(int32_t classID, MessageHandlerFunction handler, CanHandleMessageFunction canHandle) {
  if (!CanRegisterHandler(classID, "Message target")) return;
  GrowPendingForwarders(classID);
  PendingForwarders()[size_t(classID)].RegisterAllMessagesHandler(handler, canHandle);
}

void BuildMessageHandlerTable() {
  if (!g_MessageHandler) CreateMessageRegistry();
  MessageHandler& table = *g_MessageHandler;
  int32_t highest = -1;
  // The scan runs to the end because class ids may have gaps and the highest one in use sets the
  // table size.
  for (int32_t id = 0; id < kMaxClassIDs; ++id)
    if (FindTypeInfo(id)) highest = id;
  dynamic_array<MessageForwarder>& forwarders = PendingForwarders();
  while (forwarders.size() < size_t(highest + 1)) forwarders.push_back(MessageForwarder());

  // Nearest base first, so it wins over further ones.
  for (size_t i = 0; i < forwarders.size(); ++i) {
    const TypeInfo* info = FindTypeInfo(int32_t(i));
    if (!info) continue;
    // Merging only fills gaps, and each class walks its whole base chain, so the result is the
    // same whether or not a base's own entry has been merged before.
    for (const TypeInfo* base = info->base; base; base = base->base)
      if (size_t(base->classID) < forwarders.size()) forwarders[i].AddBaseMessages(forwarders[size_t(base->classID)]);
  }

  table.m_Forwarders = forwarders;
  table.m_ClassCount = int32_t(forwarders.size());
  const size_t classes = size_t(table.m_ClassCount);
  const size_t messages = size_t(table.m_MessageCount);
  // One bit per class and message, rounded up to whole words: 40 classes and 3 messages need 120
  // bits, and (120 + 31) / 32 gives 4 words.
  table.m_Matrix.resize_initialized((classes * messages + 31) / 32, 0u);
  for (size_t i = 0; i < classes; ++i) {
    const MessageForwarder& forwarder = table.m_Forwarders[i];
    for (size_t j = 0; j < messages; ++j) {
      const MessageIdentifier& message = table.m_Messages[j];
      bool handles = forwarder.HasMessageCallback(message);
      int32_t registered = forwarder.GetParameterType(int32_t(j));
      // A registered type of 0 passes unchecked; that is also what a message reached only through
      // the generic handler reports. On a mismatch the bit stays clear, so SendMessageDirect does
      // not pass the handler an argument of another type.
      if (handles && registered != 0 && registered != message.parameterType) {
        char buffer[4096];
        snprintf(buffer, sizeof buffer,
                 "The message: %s in the class with classID: %d uses a parameter type that is different from the "
                 "message's parameter type: %d != %d.",
                 message.messageName, int(i), registered, message.parameterType);
        ErrorString(buffer);
        handles = false;
      }
      if (handles) {
        // The layout must match the one in HasMessageCallback and SetMessageCallbackBit. With 40
        // classes, class 5 and message 2 give bit 5 + 40 x 2 = 85, which is bit 21 of word 2.
        size_t bit = i + classes * j;
        table.m_Matrix[bit >> 5] |= 1u << (bit & 31);
      }
    }
  }
  forwarders.clear_dealloc();
  table.m_TableBuilt = true;
}

MessageHandler& GetMessageClassTable() { return *g_MessageHandler; }
bool HasMessageClassTable() { return g_MessageHandler != nullptr; }

void SendMessageDirect(Object& object, const MessageIdentifier& message, MessageData& data) {
  if (!g_MessageHandler || message.messageID < 0) return;
  const int32_t classID = object.GetClassID();
  // Until the matrix is built the class count is 0, so this test fails and nothing is delivered.
  if (g_MessageHandler->HasMessageCallback(message.messageID, classID))
    g_MessageHandler->HandleMessage(&object, classID, message.messageID, data);
}

// The global message list is left alone, so CreateMessageRegistry can run again from the same
// records; EmptyMessageList frees it.
void DestroyMessageRegistry() {
  delete g_MessageHandler;
  g_MessageHandler = nullptr;
  DeleteWithLabel(g_PendingForwarders, kMemPermanent);
  g_PendingForwarders = nullptr;
  g_LargestComponentClassID = -1;
}

namespace MessageRegistry {
const char* GetMessageName(int32_t messageID) { return GetMessageClassTable().GetMessage(messageID).messageName; }
int32_t GetMessageOptions(int32_t messageID) { return GetMessageClassTable().GetMessage(messageID).options; }
const MessageIdentifier& GetMessage(int32_t messageID) { return GetMessageClassTable().GetMessage(messageID); }
// Unlike the three lookups above, this also answers without a table, and a count of 0 means there
// is no id to look up.
int32_t GetMessageCount() { return g_MessageHandler ? g_MessageHandler->GetMessageCount() : 0; }
}  // namespace MessageRegistry
