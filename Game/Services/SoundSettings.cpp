#include "Game/Services/SoundSettings.h"

#include "Game/Content/GameContent.h"
#include "Game/Services/SoundPlayer.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"

namespace Game {
namespace VE = VeltoEngine;

bool SoundSettings::IsOn() {
  switch (settingIndex) {
    case 0: return SoundPlayer::IsMusicOn();
    case 1: return SoundPlayer::IsSoundOn();
    case 2: return SoundPlayer::IsOption3On();
    default: return false;
  }
}

// A toggle without its icon still flips the setting.
void SoundSettings::UpdateIcon() {
  if (!VE::Object::ImplicitToBool(icon)) return;
  icon->SetSpriteName(
      MakeManagedString(IsOn() ? game_content::sprites::kSoundOnIcon : game_content::sprites::kSoundOffIcon));
}

void SoundSettings::OnClick() {
  SoundPlayer::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  const bool on = !IsOn();
  switch (settingIndex) {
    case 0: SoundPlayer::SetMusicOn(on); break;
    case 1: SoundPlayer::SetSoundOn(on); break;
    case 2: SoundPlayer::SetOption3On(on); break;
    default: break;
  }
  UpdateIcon();
}
}  // namespace Game
