#pragma once
// The default GUI skin ("GameSkin/GameSkin.guiskin") made from its text source: the nine-slice
// textures it lists and a GUISkin script asset whose built-in style slots it fills. Needs the
// managed runtime, the engine's managed classes and the GUI module (so style fields store).
// Their ids are the built-in resource table's: the 16 x 16 textures "GameSkin/..." 11001 to 11026,
// the "GUISkin" script 12001 and the skin 11000, a script behaviour (class 114) of that script.

#include <string>
#include <vector>

#include "tools/DefaultResources/DefaultSkinSource.h"

class GameScript;
class Object;

namespace default_resources {

struct DefaultSkinAssets {
  /// The read source: the textures and the style records.
  DefaultSkinSource source;
  /// The skin's script ("GUISkin") and the skin behaviour.
  GameScript* script = nullptr;
  Object* skin = nullptr;
};

/// Reads the text source and makes the assets; false (with the error, the line named) on a
/// malformed line, an unknown slot, key or texture.
bool MakeDefaultSkin(const std::string& sourceFile, DefaultSkinAssets& out, std::string& error);
/// Destroys what MakeDefaultSkin made.
void DestroyDefaultSkin(DefaultSkinAssets& assets);

}  // namespace default_resources
