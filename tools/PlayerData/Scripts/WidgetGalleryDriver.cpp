#include "tools/PlayerData/Scripts/WidgetGalleryDriver.h"

#include <algorithm>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Online/CustomRoomState.h"
#include "Managed/Engine/Transform.h"

namespace Battle {
namespace VE = VeltoEngine;

void WidgetGalleryDriver::Start() {
  if (VE::Present(takenSeat)) {
    auto* slot = RuntimeApi::New<Game::RoomMemberSlot>();
    slot->memberId = MakeManagedString("gallery-member");
    if (takenName) slot->displayName = takenName;
    slot->leaderUnitId = takenLeader;
    takenSeat->Show(slot);
  }
  // A slot without a member id is a free seat.
  if (VE::Present(freeSeat)) freeSeat->Show(RuntimeApi::New<Game::RoomMemberSlot>());
  if (!VE::Present(popup)) return;
  popup->get_transform()->set_localScale(VE::Vector3{popupScale, popupScale, 1.0f});
  // The pairs as the rewards event carries them: a kind key, then its count.
  const int32_t pairs = rewardKinds && rewardCounts ? std::min(rewardKinds->Length(), rewardCounts->Length()) : 0;
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(2 * pairs);
  for (int32_t i = 0; i < pairs; ++i) {
    arguments->Data()[2 * i] = rewardKinds->Data()[i];
    arguments->Data()[2 * i + 1] = RuntimeApi::Box(ClassOf<int32_t>(), &rewardCounts->Data()[i]);
  }
  Game::GameEvent* rewards = Game::GameEvent::Create(game_content::events::kRewards, arguments);
  popup->Show(rewards);
  rewards->Release();
}

}  // namespace Battle
