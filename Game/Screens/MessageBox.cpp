/*
 * Shows text boxes over the game root, with a bounded queue that holds the shown boxes and lets
 * further messages wait. The showing methods lead to Build, which spawns the prefab, fills it and
 * holds it in the queue, while a text already shown or waiting is joined to that message. A click
 * runs the matching callback and closes the box, and closing lets ShowWaiting build the next
 * message. A null result can mean that the message waits, not just that it failed.
 */
#include "Game/Screens/MessageBox.h"

#include <algorithm>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/BackButton.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace codes = game_content::close_codes;

constexpr int32_t kMessageBoxMinHeight = 270;
constexpr int32_t kMessageBoxMaxHeight = 500;
constexpr int32_t kMessageBoxLabelMargin = 220;

ManagedString* TextOrEmpty(ManagedString* text) { return text ? text : MakeManagedString(""); }
}  // namespace

int32_t MessageBox::BackgroundHeightFor(int32_t labelHeight) {
  // The label's height plus the margin is held between the two limits: 20 gives 240 and is raised
  // to 270, 150 gives 370, and 400 gives 620 and is cut to 500.
  return std::max(kMessageBoxMinHeight, std::min(labelHeight + kMessageBoxLabelMargin, kMessageBoxMaxHeight));
}

MessageBox* MessageBox::ShowMessageBox(ManagedString* text, System::Action* confirm, System::Action* cancel) {
  // While no game root is present a message is neither built nor queued.
  if (!VE::Present(GameRoot::GetInstance())) return nullptr;
  // Places freed since the last message go to the waiting ones first: the order stays.
  ShowWaiting();
  // For a text already on screen a given callback replaces the old one and a null keeps it. The
  // buttons are set again because a box that only informed may now ask.
  if (MessageBox* shown = ShownWith(text)) {
    if (confirm) shown->onConfirm = confirm;
    if (cancel) shown->onCancel = cancel;
    shown->ShowButtons();
    return shown;
  }
  // A waiting message takes over the new callbacks in the same way, but has no buttons to refresh
  // until Build makes its box.
  if (WaitingMessage* waiting = WaitingWith(text)) {
    if (confirm) waiting->onConfirm = confirm;
    if (cancel) waiting->onCancel = cancel;
    return nullptr;
  }
  if (Queue()->HasPlace()) return Build(text, confirm, cancel);
  auto* waiting = RuntimeApi::New<WaitingMessage>();
  waiting->text = text;
  waiting->onConfirm = confirm;
  waiting->onCancel = cancel;
  Queue()->Wait(waiting);
  return nullptr;
}

BoundedQueue<WaitingMessage*>* MessageBox::Queue() {
  if (!s_Queue) {
    const std::string dropLine = "MessageBox: a message is dropped: " + std::to_string(kMaxShown) +
                                 " boxes are shown and " + std::to_string(kMaxWaiting) + " messages wait";
    s_Queue = RuntimeApi::New<BoundedQueue<WaitingMessage*>>(
        kMaxShown, kMaxWaiting, MakeManagedString(dropLine),
        MakeManagedString("MessageBox: {} messages were dropped, more than the boxes show"));
  }
  return s_Queue;
}

void MessageBox::ShowWaiting() {
  // Build clears the close step, so the one kept with the waiting message is put on the box only
  // afterwards.
  while (WaitingMessage* next = Queue()->NextForPlace())
    if (MessageBox* box = Build(next->text, next->onConfirm, next->onCancel)) box->onClosed = next->onClosed;
}

MessageBox* MessageBox::Inform(ManagedString* text, System::Action* closed) {
  MessageBox* box = ShowMessageBox(text, nullptr, nullptr);
  // A text already shown or waiting keeps the close step it has and runs the new one after it:
  // each caller that informed is told when the one box closes.
  if (box) {
    box->onClosed = RuntimeApi::CombineDelegates(box->onClosed, closed);
  } else if (WaitingMessage* waiting = WaitingWith(text)) {
    // A null box can mean that the message waits, so it is looked up by its text. If it is not
    // waiting either, the close step is dropped and never runs.
    waiting->onClosed = RuntimeApi::CombineDelegates(waiting->onClosed, closed);
  }
  return box;
}

MessageBox* MessageBox::ShownWith(ManagedString* text) {
  BoundedQueue<WaitingMessage*>* queue = Queue();
  // A box whose shownText is null is on its way out and never matches, so the same text shown
  // again gets a new box.
  for (int32_t i = 0; i < queue->ShownCount(); ++i)
    if (auto* box = static_cast<MessageBox*>(queue->ShownAt(i));
        box->shownText && ManagedStrings::Equals(box->shownText, TextOrEmpty(text)))
      return box;
  return nullptr;
}

WaitingMessage* MessageBox::WaitingWith(ManagedString* text) {
  BoundedQueue<WaitingMessage*>* queue = Queue();
  for (int32_t i = 0; i < queue->WaitingCount(); ++i)
    if (WaitingMessage* waiting = queue->WaitingAt(i); ManagedStrings::Equals(waiting->text, TextOrEmpty(text)))
      return waiting;
  return nullptr;
}

MessageBox* MessageBox::Build(ManagedString* text, System::Action* confirm, System::Action* cancel) {
  GameRoot* root = GameRoot::GetInstance();
  if (!VE::Present(root)) return nullptr;
  ManagedString* path = ManagedStrings::Concat(MakeManagedString(game_content::resource_folders::kPrefabs),
                                               MakeManagedString(game_content::prefabs::kMessageBox));
  // A pool entry or a loadable prefab is enough. This is settled before the spawn because the
  // spawned object is used below without a check of its own.
  if (!PrefabPool::FindEntry(path) && !VE::Present(VE::Resources::LoadGeneric<VE::GameObject>(path))) {
    // Without the box's prefab the text still reaches the log.
    VE::Debug::LogWarning(ManagedStrings::Concat(MakeManagedString("No message box to show: "), TextOrEmpty(text)));
    return nullptr;
  }
  VE::GameObject* spawned = PrefabPool::SpawnByPath(path, root->get_transform(), 0.0f, 0.0f, 0.0f);
  MessageBox* box = spawned->GetComponentGeneric<MessageBox>();
  if (!VE::Present(box)) return nullptr;
  if (VE::Present(box->label)) box->label->SetText(text);
  // The box may come from the pool with the callbacks of its last message, so all three are
  // overwritten, even with null.
  box->onConfirm = confirm;
  box->onCancel = cancel;
  box->onClosed = nullptr;
  box->shownText = TextOrEmpty(text);
  box->ShowButtons();
  if (VE::Present(box->background)) {
    // The comma reads the text size first, discards it and yields the height. A box without a
    // label counts as 0, which ends at the least height of 270.
    const int32_t labelHeight = VE::Present(box->label) ? (box->label->get_textSize(), box->label->GetHeight()) : 0;
    box->background->SetHeight(BackgroundHeightFor(labelHeight));
  }
  // From here on the box takes up a place and can be found by ShownWith.
  Queue()->Hold(box);
  return box;
}

ManagedString* MessageBox::CloseCodeTextKey(int32_t code) {
  const char* key = codes::TextOf(code);
  return key ? MakeManagedString(key) : nullptr;
}

MessageBox* MessageBox::ShowCloseCodeMessage(int32_t code) {
  ManagedString* key = CloseCodeTextKey(code);
  // A code without a text of its own shows nothing and gives null.
  return key ? ShowMessageBox(Tarq::Localization::Get(key), nullptr, nullptr) : nullptr;
}

void MessageBox::ShowButtons() {
  // A box given no callback only informs: its one button, the confirm in the middle, closes it
  // and the back key presses it. A box that asks shows both, the back key pressing the cancel.
  const bool asks = onConfirm || onCancel;
  if (VE::Present(cancelButton)) cancelButton->SetActive(asks);
  if (!VE::Present(confirmButton)) return;
  VE::Transform* place = confirmButton->get_transform();
  // The confirm button's own place is read only once, before it is first moved. Read again on a
  // reused box, it could be the centred place, and a box that asks would then show its confirm in
  // the middle.
  if (!confirmPlaceKept) {
    confirmPlace = place->get_localPosition();
    confirmPlaceKept = true;
  }
  place->set_localPosition(asks ? confirmPlace : VE::Vector3{0.0f, confirmPlace.y, confirmPlace.z});
  if (BackButton* back = confirmButton->GetComponentGeneric<BackButton>(); VE::Present(back)) back->set_enabled(!asks);
}

void MessageBox::Awake() {
  for (VE::GameObject* button : {confirmButton, cancelButton})
    Tarq::AddClick(button, [this](VE::GameObject* clicked) { OnClick(clicked); });
}

void MessageBox::OnClick(VE::GameObject* clicked) {
  // The box is on its way out: a message its callback shows gets a box of its own.
  shownText = nullptr;
  const bool confirmed = VE::Present(confirmButton) && clicked == confirmButton;
  const bool cancelled = !confirmed && VE::Present(cancelButton) && clicked == cancelButton;
  if (confirmed) GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  if (cancelled) GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kCancel));
  // The callbacks run before Close, so the box still holds its place: a message shown from one of
  // them has to wait if the other places are taken.
  if (confirmed && onConfirm) onConfirm->Invoke();
  if (cancelled && onCancel) onCancel->Invoke();
  // The close step is taken off the box first, because Close releases the box and may at once
  // reuse it for a waiting message with a close step of its own. It runs last, from this local
  // copy.
  System::Action* closed = onClosed;
  onClosed = nullptr;
  Close();
  if ((confirmed || cancelled) && closed) closed->Invoke();
}

void MessageBox::Close() {
  // Cleared here as well as in OnClick, so that a box closed without a click stops matching its
  // text too.
  shownText = nullptr;
  PrefabPool::Release(get_gameObject());
  ShowWaiting();
}

}  // namespace Game
