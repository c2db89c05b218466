/*
 * Copies messages from any thread into a locked queue and hands them to scripts in one pass.
 * QueueSendMessage wraps its text in an argument and pushes it; Deliver finds each target object
 * by path, converts the argument to a managed value and sends it. A message without an object or a
 * receiver is logged and dropped, and the pass goes on. The queue is emptied only after the last
 * message.
 */
#include "Classes/SendMessageQueue.h"

#include <cstring>
#include <new>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/UnicodeConversion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/ScriptMessages.h"

namespace {

/// Nesting of ConvertSendMessageArgument (main thread only).
int32_t g_ConvertDepth = 0;
// The outermost call counts as level 1, so a text inside nine arrays (level 10) is converted, and
// one inside ten arrays (level 11) becomes null.
constexpr int32_t kMaxConvertDepth = 10;

// The destructor restores the count on every way out, the early return at the limit included.
struct ConvertDepthScope {
  ConvertDepthScope() { ++g_ConvertDepth; }
  ~ConvertDepthScope() { --g_ConvertDepth; }
};

/// The text's bytes as a managed string: each ill-formed sequence, a cut one at the end too,
/// becomes U+FFFD; nothing past the length is read.
ManagedString* StringOfBytes(const CoreString& text) {
  const size_t length = text.size();
  if (length == 0) return RuntimeApi::NewStringFromUTF16(nullptr, 0);
  // Enough room: a UTF-8 sequence never needs more UTF-16 units than it has bytes (four bytes make
  // two units). The extra unit leaves space for the mark below.
  std::vector<char16_t, StlAllocator<char16_t, kMemTempAlloc>> units(length + 1);
  const auto* source = reinterpret_cast<const uint8_t*>(text.c_str());
  const uint8_t* const end = source + length;
  char16_t* target = units.data();
  const UTFConversionResult result = DecodeUTF8Run(source, end, target, units.data() + units.size(), false);
  // Bytes left over when the source runs out are a cut sequence; one U+FFFD stands for all of
  // them.
  if (result == kUTFConversionSourceExhausted && source < end) *target++ = char16_t(0xFFFD);
  return RuntimeApi::NewStringFromUTF16(units.data(), size_t(target - units.data()));
}

}  // namespace

void QueuedSendMessage::Init(const char* object, const char* method, const SendMessageArgument& value) {
  objectName = object ? object : "";
  methodName = method ? method : "";
  argument = value;
}

// The whole batch goes in under one lock, so messages from other threads cannot fall between its
// members. The source must not lie in the queue's own array, which the insertion may move.
void SendMessageQueue::Push(size_t count, const QueuedSendMessage* messages) {
  MutexLock lock(m_Mutex);
  m_Messages.insert(m_Messages.end(), messages, messages + count);
}

// During a delivery another thread waits here; a receiver asking on the main thread also counts
// the messages already delivered in this pass.
size_t SendMessageQueue::GetCount() {
  MutexLock lock(m_Mutex);
  return m_Messages.size();
}

void SendMessageQueue::Deliver() {
  MutexLock lock(m_Mutex);
  // The count is read again before each message: a receiver may queue more on this thread,
  // which can also move the array, so each message is reached by index.
  for (size_t i = 0; i < m_Messages.size(); ++i) {
    Transform* transform = FindGameObjectByPath(m_Messages[i].objectName.c_str());
    GameObject* object = transform ? transform->GetGameObjectPtr() : nullptr;
    if (!object) {
      PrintLog("SendMessage: object %s not found!\n", m_Messages[i].objectName.c_str());
      continue;
    }
    // A copy, because the receiver may queue a message and so move the array while this name is
    // still in use.
    const CoreString method = m_Messages[i].methodName;
    ScriptingObjectPtr value = ConvertSendMessageArgument(m_Messages[i].argument);
    if (!SendMessageToBehaviours(*object, method.c_str(), value))
      PrintLog("SendMessage: object %s does not have receiver for function %s!\n", m_Messages[i].objectName.c_str(),
               method.c_str());
  }
  // Last first, leaving the queue empty (its storage kept for the next frame).
  while (!m_Messages.empty()) m_Messages.pop_back();
}

SendMessageQueue& GetSendMessageQueue() {
  // Never destroyed: plug-in threads may queue until the process ends.
  static SendMessageQueue* queue =
      new (AllocateMemory(sizeof(SendMessageQueue), kMemManager, alignof(SendMessageQueue), __FILE__, __LINE__))
          SendMessageQueue();
  return *queue;
}

void DeliverQueuedSendMessages() { GetSendMessageQueue().Deliver(); }

ScriptingObjectPtr ConvertSendMessageArgument(const SendMessageArgument& argument) {
  ConvertDepthScope depth;
  if (g_ConvertDepth > kMaxConvertDepth) return nullptr;
  switch (argument.kind) {
    case SendMessageArgument::kInteger: return RuntimeApi::Box(ClassOf<int32_t>(), &argument.integerValue);
    case SendMessageArgument::kFloat: return RuntimeApi::Box(ClassOf<float>(), &argument.floatValue);
    case SendMessageArgument::kString: return StringOfBytes(argument.stringValue);
    case SendMessageArgument::kArray: {
      auto* array = ManagedArrayOf<ManagedObject*>::New(int32_t(argument.arrayValue.size()));
      for (size_t i = 0; i < argument.arrayValue.size(); ++i)
        (*array)[i] = ConvertSendMessageArgument(argument.arrayValue[i]);
      return array;
    }
    // No argument and unknown kinds both become null.
    default: return nullptr;
  }
}

void QueueTextMessage(SendMessageQueue& queue, const char* objectName, const char* methodName, const char* message) {
  SendMessageArgument argument;
  argument.kind = SendMessageArgument::kString;
  // The number fields are not read for a text: the conversion looks only at the field its kind
  // selects.
  argument.integerValue = -1;
  argument.floatValue = -1.0f;
  argument.stringValue = message ? message : "";
  QueuedSendMessage queued;
  queued.Init(objectName, methodName, argument);
  queue.Push(1, &queued);
}

extern "C" void QueueSendMessage(const char* objectName, const char* methodName, const char* message) {
  QueueTextMessage(GetSendMessageQueue(), objectName, methodName, message);
}
