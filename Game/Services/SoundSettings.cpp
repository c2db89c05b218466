/*
 * Drives one settings toggle: settingIndex selects the SoundPlayer setting that a click flips and
 * the icon shows.
 */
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
    // An unknown index reads as off.
    default: return false;
  }
}

// Each setting keeps its own picture, on or off; a toggle without its icon still flips the
// setting.
void SoundSettings::UpdateIcon() {
  if (!VE::Object::ImplicitToBool(icon)) return;
  namespace sprites = game_content::sprites;
  const bool on = IsOn();
  const char* name = nullptr;
  switch (settingIndex) {
    case 0: name = on ? sprites::kMusicOnIcon : sprites::kMusicOffIcon; break;
    case 2: name = on ? sprites::kTrackOnIcon : sprites::kTrackOffIcon; break;
    // Index 1 has no case of its own: the sound pictures serve it and any unknown index.
    default: name = on ? sprites::kSoundOnIcon : sprites::kSoundOffIcon; break;
  }
  icon->SetSpriteName(MakeManagedString(name));
}

void SoundSettings::OnClick() {
  SoundPlayer::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  // The new state comes from SoundPlayer's stored value, not from the picture, so a toggle with an
  // outdated icon still flips the real setting. The icon is drawn afterwards because it reads that
  // value again.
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
