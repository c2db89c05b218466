// Internal calls of VeltoEngine.TextAsset. A destroyed asset raises the missing-object
// exception.
#include "Managed/Engine/TextAsset.h"

#include <cstring>

#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

// Both calls read the script content of the native asset but stop at different places: the text
// getter ends at the first zero byte, while the bytes getter copies the full size. For the bytes
// 'a', 'b', 0, 'c', 'd' the text has length 2 and the array 5 elements.
ManagedString* TextAsset_Get_Custom_PropText(VeltoEngine::TextAsset* self) {
  const CoreString& content = NativeReceiver<::TextAsset>(self).GetScript();
  const size_t length = strnlen(content.c_str(), content.size());
  return CreateScriptingStringFromUTF8(content.c_str(), length);
}

ManagedArrayOf<uint8_t>* TextAsset_Get_Custom_PropBytes(VeltoEngine::TextAsset* self) {
  const CoreString& content = NativeReceiver<::TextAsset>(self).GetScript();
  auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(content.size()));
  // An empty array has no element 0 to take the address of, so the copy is skipped.
  if (!content.empty()) std::memcpy(&(*bytes)[0], content.data(), content.size());
  return bytes;
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.TextAsset::get_text", TextAsset_Get_Custom_PropText);
VELTO_INTERNAL_CALL("VeltoEngine.TextAsset::get_bytes", TextAsset_Get_Custom_PropBytes);
