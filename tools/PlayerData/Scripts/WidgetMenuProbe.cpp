/*
 * Polls once a frame and logs changes: a newly played widget sound, and the menu opening or
 * closing.
 */
#include "tools/PlayerData/Scripts/WidgetMenuProbe.h"

#include <string>

#include "Managed/Engine/Transform.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace Battle {
namespace VE = VeltoEngine;

void WidgetMenuProbe::LateUpdate() {
  // The timestamp is the change signal, so replaying the same clip is still logged.
  if (Tarq::TarqTools::lastSoundTime != lastSoundTime) {
    lastSoundTime = Tarq::TarqTools::lastSoundTime;
    VE::AudioClip* clip = Tarq::TarqTools::lastSoundClip;
    const std::string name = VE::Present(clip) ? ScriptingStringToUTF8(clip->get_name()) : std::string("nothing");
    PrintLog("WidgetMenu: played %s\n", name.c_str());
  }
  if (!VE::Present(menu)) return;
  const bool shown = menu->get_activeSelf();
  // The exact comparison holds back "open" until the scale has reached 1, past any in-between
  // sizes.
  const bool open = shown && menu->get_transform()->get_localScale().x == 1.0f;
  if (open && !wasOpen) PrintLog("WidgetMenu: the menu is open\n");
  if (!shown && wasShown) PrintLog("WidgetMenu: the menu closed\n");
  wasOpen = open;
  wasShown = shown;
}

}  // namespace Battle
