/*
 * Hands out shared variants of a base material that carry their own stencil and color-mask
 * settings, and counts the users of each one. AcquireBody looks for an entry with the same base
 * and the same six settings before it builds a new variant; ReleaseBody finds the entry again by
 * its variant and destroys that variant when the count reaches zero. The methods share the static
 * list s_Entries, so each acquire that yields a variant needs one matching release.
 */
#include "Managed/UI/Rendering/UIStencilMaterialCache.h"

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace VeltoEngine::UI {

namespace {
/// The warning's text for a base material whose shader lacks `property`.
void WarnMissingStencilProperty(VeltoEngine::Material* baseMat, const char* property) {
  ManagedString* text =
      ManagedStrings::FormatValues("Material {0} doesn't have {1} property, so it cannot be used for masking.",
                                   baseMat->get_name(), MakeManagedString(property));
  VeltoEngine::Debug::LogWarningWithContext(text, baseMat);
}
}  // namespace

VeltoEngine::Material* UIStencilMaterialCache::AcquireBody(VeltoEngine::Material* baseMat, int32_t stencilID,
                                                           int32_t operation, int32_t compareFunction,
                                                           int32_t colorWriteMask, int32_t readMask,
                                                           int32_t writeMask) {
  // An id of 0 or less with color mask 15 hands the base back and counts nothing. Id 0 with color
  // mask 0 does go on and gets a variant.
  if ((stencilID <= 0 && colorWriteMask == 15) || !VeltoEngine::Object::ImplicitToBool(baseMat)) return baseMat;

  // A base that lacks one of the six properties is returned as it is, and only the first one
  // missing is reported.
  for (const char* property : {kStencilId, kStencilOp, kStencilComp, kStencilReadMask, kStencilWriteMask, kColorMask}) {
    if (!baseMat->HasPropertyByName(MakeManagedString(property))) {
      WarnMissingStencilProperty(baseMat, property);
      return baseMat;
    }
  }

  for (int32_t i = 0; i < s_Entries->get_Count(); ++i) {
    UIStencilMaterialEntry* entry = s_Entries->get_Item(i);
    if (VeltoEngine::Object::OperatorEqual(entry->baseMaterial, baseMat) && entry->stencilId == stencilID &&
        entry->operation == operation && entry->compareFunction == compareFunction && entry->readMask == readMask &&
        entry->writeMask == writeMask && entry->colorMask == colorWriteMask) {
      // Two equal requests give a count of 2, so the variant is destroyed by the second release,
      // not the first.
      ++entry->refCount;
      return entry->customMaterial;
    }
  }

  auto* entry = RuntimeApi::New<UIStencilMaterialEntry>();
  entry->refCount = 1;
  entry->baseMaterial = baseMat;
  entry->customMaterial = RuntimeApi::New<VeltoEngine::Material>(baseMat);
  entry->customMaterial->set_hideFlags(VeltoEngine::HideFlags::HideAndDontSave);
  entry->stencilId = stencilID;
  entry->operation = operation;
  entry->compareFunction = compareFunction;
  entry->readMask = readMask;
  entry->writeMask = writeMask;
  entry->colorMask = colorWriteMask;
  // Derived from two settings, so the lookup above need not compare it: write mask 255 with
  // operation 2 turns clipping on, while operation 0 or write mask 0 leaves it off.
  entry->useAlphaClip = writeMask > 0 && operation != 0;

  VeltoEngine::Material* variant = entry->customMaterial;
  variant->set_name(ManagedStrings::FormatValues(
      "Stencil Id:{0}, Op:{1}, Comp:{2}, WriteMask:{3}, ReadMask:{4}, ColorMask:{5} AlphaClip:{6} ({7})", stencilID,
      operation, compareFunction, writeMask, readMask, colorWriteMask, entry->useAlphaClip, baseMat->get_name()));

  variant->SetIntByName(MakeManagedString(kStencilId), stencilID);
  variant->SetIntByName(MakeManagedString(kStencilOp), operation);
  variant->SetIntByName(MakeManagedString(kStencilComp), compareFunction);
  variant->SetIntByName(MakeManagedString(kStencilReadMask), readMask);
  variant->SetIntByName(MakeManagedString(kStencilWriteMask), writeMask);
  variant->SetIntByName(MakeManagedString(kColorMask), colorWriteMask);
  // This property is optional, unlike the six checked above; the keyword below is switched either
  // way.
  if (variant->HasPropertyByName(MakeManagedString(kUseAlphaClip)))
    variant->SetIntByName(MakeManagedString(kUseAlphaClip), entry->useAlphaClip ? 1 : 0);
  if (entry->useAlphaClip)
    variant->EnableKeyword(MakeManagedString(kAlphaClipKeyword));
  else
    variant->DisableKeyword(MakeManagedString(kAlphaClipKeyword));

  s_Entries->Add(entry);
  return variant;
}

void UIStencilMaterialCache::ReleaseBody(VeltoEngine::Material* customMat) {
  if (!customMat) return;
  for (int32_t i = 0; i < s_Entries->get_Count(); ++i) {
    UIStencilMaterialEntry* entry = s_Entries->get_Item(i);
    // Compares pointers, so a material that is no entry's variant runs through the loop without
    // effect.
    if (entry->customMaterial != customMat) continue;
    if (--entry->refCount == 0) {
      UIObjectHelpers::DestroyImmediate(entry->customMaterial);
      entry->baseMaterial = nullptr;
      s_Entries->RemoveAt(i);
    }
    return;
  }
}

void UIStencilMaterialCache::ClearAllBody() {
  for (int32_t i = 0; i < s_Entries->get_Count(); ++i) {
    UIStencilMaterialEntry* entry = s_Entries->get_Item(i);
    // The counts are ignored: variants still in use are destroyed too, and a later release of one
    // finds no entry.
    UIObjectHelpers::DestroyImmediate(entry->customMaterial);
    entry->baseMaterial = nullptr;
  }
  s_Entries->Clear();
}

UIStencilMaterialEntry* UIStencilMaterialCache::FindEntry(VeltoEngine::Material* customMat) {
  // The class's static set-up has to run before s_Entries is read. A null result means no entry
  // holds the material.
  RuntimeApi::EnsureClassConstructed(ClassOf<UIStencilMaterialCache>());
  for (int32_t i = 0; i < s_Entries->get_Count(); ++i)
    if (s_Entries->get_Item(i)->customMaterial == customMat) return s_Entries->get_Item(i);
  return nullptr;
}

}  // namespace VeltoEngine::UI
