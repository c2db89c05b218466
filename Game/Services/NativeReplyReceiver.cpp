/*
 * Turns the text reply of a native alert into a call of one of three button callbacks, on a single
 * component that is found or created on demand.
 */
#include "Game/Services/NativeReplyReceiver.h"

#include "Game/Content/GameContent.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;

NativeReplyReceiver* NativeReplyReceiver::GetInstance() {
  // The search and the creation each run only when the step before left no usable instance.
  if (VE::Object::ImplicitToBool(instance)) return instance;
  instance = VE::Object::FindObjectOfTypeGeneric<NativeReplyReceiver>();
  if (VE::Object::ImplicitToBool(instance)) return instance;
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(game_content::texts::kNativeReceiver));
  instance = object->AddComponentGeneric<NativeReplyReceiver>();
  return instance;
}

void NativeReplyReceiver::OnAlertReply(ManagedString* reply) {
  if (!reply) return;
  if (!replyTable) {
    replyTable = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, int32_t>>(3);
    replyTable->Add(MakeManagedString("1"), 0);
    replyTable->Add(MakeManagedString("2"), 1);
    replyTable->Add(MakeManagedString("3"), 2);
  }
  int32_t index = -1;
  // Reply "2" gives index 1 and so the second callback; a reply outside the table ends here and
  // calls nothing.
  if (!replyTable->TryGetValue(reply, index)) return;
  System::Action* callback = index == 0 ? firstButtonCallback : index == 1 ? secondButtonCallback : thirdButtonCallback;
  if (callback) callback->Invoke();
}
}  // namespace Game
