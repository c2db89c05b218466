/*
 * Sends typed chat lines to the server and shows received ones in a text list. Received lobby text
 * is first kept in a feed by the handler that Start registers, then Update drains the feed and
 * passes each line through SafeReceivedText before it reaches the list. OnDestroy takes the
 * handler off the client again.
 */
#include "Game/Screens/ChatPanel.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Text/TarqText.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;

ChatPanel* ChatPanel::GetInstance() {
  // The search runs only while the cached panel is not present, for instance before Awake has set
  // it; callers get nullptr when none is found.
  if (!VE::Present(Instance)) Instance = VE::Object::FindObjectOfTypeGeneric<ChatPanel>();
  return VE::Present(Instance) ? Instance : nullptr;
}

void ChatPanel::Awake() {
  Instance = this;
  scrolledOnce = false;
}

void ChatPanel::Start() {
  // The button sends; the field's submit (the keyboard's return) brings the keyboard back up.
  Tarq::AddClick(button, [this] { Send(); });
  if (VE::Present(input)) {
    Tarq::EventDelegate::Add(input->onSubmit,
                             System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { FocusInput(); }));
  }
  GameServerClient* client = GameServerClient::GetInstance();
  // The null test on lobbyHandler prevents a second registration, and keeping the delegate in the
  // field lets OnDestroy remove the very same one.
  if (lobby && !lobbyHandler && VE::Present(client)) {
    lobbyHandler =
        System::MakeCallableDelegate<RoomChatHandler>([this](ManagedString*, ManagedString* room, ManagedString* text) {
          // Only lines with a null or empty room name belong to the lobby; lines for a named room
          // are dropped here.
          if (VE::Present(this) && (!room || room->GetLength() == 0)) KeepReceivedLine(text);
        });
    client->AddRoomChatLineHandler(lobbyHandler);
  }
  OnLocalize();
}

void ChatPanel::OnEnable() { OnLocalize(); }

void ChatPanel::OnLocalize() {
  if (VE::Present(input))
    input->SetDefaultText(Tarq::Localization::Get(MakeManagedString(game_content::localisation::kChatPlaceholder)));
}

void ChatPanel::OnDestroy() {
  GameServerClient* client = GameServerClient::GetInstance();
  if (lobbyHandler && VE::Present(client)) client->RemoveRoomChatLineHandler(lobbyHandler);
  lobbyHandler = nullptr;
}

void ChatPanel::Update() {
  // Must stay above the early return, or waiting lines would be shown on the first update only.
  ShowWaitingLines();
  if (scrolledOnce) return;
  scrolledOnce = true;
  if (VE::Present(textList)) textList->set_scrollValue(1.0f);
}

void ChatPanel::KeepReceivedLine(ManagedString* text) {
  // The feed is created with the first received line, so ShowWaitingLines and Clear have to accept
  // a null feed.
  if (!feed) feed = RuntimeApi::New<ChatFeed>(MakeManagedString("ChatPanel"));
  feed->Keep(nullptr, text);
}

void ChatPanel::ShowWaitingLines() {
  if (feed) feed->ShowFrame([this](ManagedString*, ManagedString* text) { AddReceivedLine(text); });
}

void ChatPanel::Send() {
  if (!VE::Present(input)) return;
  ManagedString* typed = input->get_value();
  if (!typed || typed->GetLength() == 0) return;
  PlayerData* player = PlayerData::GetInstance();
  ManagedString* line =
      ManagedStrings::Concat(ManagedStrings::Concat(player->displayName ? player->displayName : MakeManagedString(""),
                                                    MakeManagedString(game_content::texts::kChatSeparator)),
                             typed);
  // Decoration covers the joined line, so name, separator and typed text all go through it, not
  // the name alone.
  if (player->VipDaysLeft() > 0) line = PlayerData::DecorateName(line);
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client)) client->SayInRoom(line);
  input->set_value(MakeManagedString(""));
}

void ChatPanel::FocusInput() {
  if (VE::Present(input)) input->set_isSelected(true);
}

void ChatPanel::AddLine(ManagedString* text) {
  if (!VE::Present(textList)) return;
  if (VE::Present(textList->textLabel)) Tarq::TarqText::tint = textList->textLabel->GetColor();
  textList->Add(text ? text : MakeManagedString(""));
}

void ChatPanel::AddReceivedLine(ManagedString* text) { AddLine(SafeReceivedText(text)); }

void ChatPanel::Clear() {
  if (VE::Present(textList)) textList->Clear();
  if (feed) feed->Clear();
}

ManagedString* ChatPanel::EscapeMarkup(ManagedString* text, int32_t limit) {
  if (!text) return MakeManagedString("");
  std::u16string out;
  // The limit counts source characters, not inserted spaces: with limit 3, "[b]x" is cut to "[b]"
  // and comes out as four UTF-16 units.
  const int32_t length = text->GetLength() < limit ? text->GetLength() : limit;
  const char16_t* chars = text->GetChars();
  for (int32_t i = 0; i < length; ++i) {
    out += chars[i];
    // A zero-width space after every opening bracket: no markup code can start there.
    if (chars[i] == u'[') out += u'\u200B';
  }
  return RuntimeApi::NewStringFromUTF16(out.data(), out.size());
}

// Escapes the whole line unless it carries both VIP markers. In that case only the text between
// them is escaped, so the markers keep working while brackets inside cannot start markup.
ManagedString* ChatPanel::SafeReceivedText(ManagedString* text) {
  if (!text) return MakeManagedString("");
  const std::u16string whole(text->GetChars(), size_t(text->GetLength()));
  const std::string prefixUtf8 = game_content::texts::kVipPrefix, suffixUtf8 = game_content::texts::kVipSuffix;
  // Widens byte by byte, which gives the right characters only while both markers are plain ASCII.
  const std::u16string prefix(prefixUtf8.begin(), prefixUtf8.end()), suffix(suffixUtf8.begin(), suffixUtf8.end());
  // The size test keeps prefix and suffix from overlapping: if each had 3 characters, a
  // 5-character line could not match. It also keeps the subtraction below from wrapping around.
  if (whole.size() >= prefix.size() + suffix.size() && whole.compare(0, prefix.size(), prefix) == 0 &&
      whole.compare(whole.size() - suffix.size(), suffix.size(), suffix) == 0) {
    const std::u16string inner = whole.substr(prefix.size(), whole.size() - prefix.size() - suffix.size());
    ManagedString* escaped =
        EscapeMarkup(RuntimeApi::NewStringFromUTF16(inner.data(), inner.size()), kReceivedLineLimit);
    // The markers are added back after the cut, so a long line never loses its suffix; the limit
    // applies to the inner text alone.
    return ManagedStrings::Concat(ManagedStrings::Concat(MakeManagedString(game_content::texts::kVipPrefix), escaped),
                                  MakeManagedString(game_content::texts::kVipSuffix));
  }
  return EscapeMarkup(text, kReceivedLineLimit);
}

}  // namespace Game
