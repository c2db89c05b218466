/*
 * Resolves curve identifiers (path, class, script, attribute) under a root Transform into records
 * through which sampled values can be written without looking names up again. Identifiers go first
 * through InsertCurve, which gives equal ones the same dense index; BindCurves then fills the
 * record at each index, calling BindCurve to pick the target address and a packed bind type.
 * SetFloatValue later unpacks that type to write one float. Records hold raw pointers into their
 * targets, so they must be dropped before a target goes away. Type trees, which supply field
 * offsets for attributes without a special case, are shared through one lazily created cache.
 */
#include "Runtime/Animation/Legacy/AnimationBinder.h"

#include <cstring>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

namespace {

// The top four bits are folded back and cleared at each step, so the result stays below 2^28.
// Bytes of 0x80 and above are sign-extended and so subtract; null and empty text both give 0. For
// "ab", h goes 0x61, then 0x610 + 0x62 = 0x672.
uint32_t ElfHash(const char* text) {
  uint32_t h = 0;
  for (const char* p = text; p && *p; ++p) {
    h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*p)));
    const uint32_t g = h & 0xF0000000u;
    h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// The hash goes first as the cheap test, but it covers neither class nor script and can collide,
// so the remaining fields decide.
bool Equal(const CurveID& a, const CurveID& b) {
  return a.hash == b.hash && a.classID == b.classID && a.script == b.script && std::strcmp(a.path, b.path) == 0 &&
         std::strcmp(a.attribute, b.attribute) == 0;
}

constexpr uint32_t kMetaIntegerAsBool = 0x100u;
// Top bit of a node's byte offset: the field lies in the managed instance block, not in the object
// itself.
constexpr uint32_t kOffsetInSecondaryBlock = 0x80000000u;

AnimationTypeTreeCache* g_TypeTreeCache = nullptr;
// Does nothing if the cache exists, so the startup callback and GetAnimationTypeTreeCache may run
// in either order.
void CreateTypeTreeCache(void*) {
  if (!g_TypeTreeCache) g_TypeTreeCache = NewWithLabel<AnimationTypeTreeCache>(kMemAnimation);
}
void DestroyTypeTreeCache(void*) {
  DeleteWithLabel(g_TypeTreeCache, kMemAnimation);
  g_TypeTreeCache = nullptr;
}
StartupCallbackRegistration s_TypeTreeCacheRegistration(&CreateTypeTreeCache, &DestroyTypeTreeCache, 0);

// Binds a material attribute: "[index].name", "name", with ".r/g/b/a", ".x/y/z/w", ".s…x/y" or
// ".o…x/y" suffixes.
bool BindMaterialAttribute(const char* attribute, void*& targetPtr, int32_t& bindType) {
  const char* property = attribute;
  long index = 0;
  if (attribute[0] == '[') {
    const char* dot = std::strchr(attribute, '.');
    if (!dot) return false;
    // Text that isn't a number parses as 0. Without brackets the index is 0 too.
    index = std::strtol(attribute + 1, nullptr, 10);
    if (index < 0) return false;
    property = dot + 1;
  }
  const char* dot = std::strchr(property, '.');
  const std::string name = dot ? std::string(property, size_t(dot - property)) : std::string(property);
  const int32_t id = GetShaderPropertyId(name.c_str());
  // The bind type packs the kind in bits 0-3, the property id in bits 4-27 and the component in
  // bits 28-31; SetFloatValue unpacks the same layout.
  const uint32_t idBits = (uint32_t(id) & 0xFFFFFFu) << 4;
  // Not an address: the pointer field carries the material index, because the material is fetched
  // from the renderer at each write.
  targetPtr = reinterpret_cast<void*>(intptr_t(index));
  if (!dot) {
    bindType = int32_t(idBits | kLegacyMaterialFloat);
    return true;
  }
  const char c = dot[1];
  const size_t length = std::strlen(attribute);
  const char last = length ? attribute[length - 1] : '\0';
  // For "[2]._Color.g" the index is 2, the property "_Color" and the component 1. Scale and offset
  // share one four-part value, scale in 0 and 1, offset in 2 and 3, chosen by the attribute's last
  // letter: "_MainTex.offset.y" gives 3. An unknown suffix leaves -1 and the binding fails.
  int32_t kind = kLegacyMaterialColor, component = -1;
  if ((c == 'r' && dot[2] == '\0') || c == 'x')
    component = 0;
  else if (c == 'g' || c == 'y')
    component = 1;
  else if (c == 'b' || c == 'z')
    component = 2;
  else if (c == 'a' || c == 'w')
    component = 3;
  else if (c == 's')
    kind = kLegacyMaterialScaleOffset, component = last == 'x' ? 0 : 1;
  else if (c == 'o')
    kind = kLegacyMaterialScaleOffset, component = last == 'x' ? 2 : 3;
  if (component < 0) return false;
  bindType = int32_t((uint32_t(component) << 28) | idBits | uint32_t(kind));
  return true;
}

void* ManagedBase(Object& target) {
  ManagedInstanceBlockQuery query = GetManagedInstanceBlockQuery();
  const void* base = nullptr;
  int32_t size = 0;
  if (!query || !query(target, &base, &size)) return nullptr;
  return const_cast<void*>(base);
}

// Gathers the topmost marked transforms, depth first. Descent stops at a marked one, so if both A
// and its child A/B are animated, only A is listed.
void CollectAnimated(Transform& t, const std::unordered_set<Transform*>& marked, dynamic_array<Transform*>& out) {
  if (marked.count(&t)) {
    out.push_back(&t);
    return;
  }
  for (int32_t i = 0; i < t.GetChildCount(); ++i) CollectAnimated(*t.GetChild(i), marked, out);
}

}  // namespace

uint32_t LegacyCurveIDHash(const char* path, const char* attribute) {
  const uint32_t h = ElfHash(path) ^ ElfHash(attribute) ^ 4u;
  // Values 0 and 1 are kept free: InsertCurve reads 0 as "not hashed yet", and CurveIDSet treats a
  // slot with a hash below 2 as empty.
  return h < 2 ? 2 : h;
}

// --- identifier set ------------------------------------------------------------------------------

void CurveIDSet::Clear() {
  m_Slots.clear();
  m_Count = 0;
}

void CurveIDSet::Grow() {
  dynamic_array<Slot> old(kMemAnimation);
  old.swap(m_Slots);
  // The size starts at 32 and doubles, staying a power of two, which both the mask and the probe
  // sequence need.
  m_Slots.resize_initialized(old.empty() ? 32 : old.size() * 2, Slot{});
  const size_t mask = m_Slots.size() - 1;
  for (const Slot& s : old) {
    if (s.id.hash < 2) continue;
    size_t i = s.id.hash & mask;
    for (size_t step = 1; m_Slots[i].id.hash >= 2; ++step) i = (i + step) & mask;
    // The whole slot moves, index included, so indices already handed out stay valid. The entries
    // are known to be distinct, so no comparison is needed.
    m_Slots[i] = s;
  }
}

int32_t CurveIDSet::Insert(CurveID id) {
  // Keeps the table at most half full, so a probe for a new identifier meets an empty slot and
  // ends. With 32 slots, the 17th entry triggers growth (17 * 2 > 32).
  if (m_Slots.empty() || size_t(m_Count + 1) * 2 > m_Slots.size()) Grow();
  const size_t mask = m_Slots.size() - 1;
  size_t i = id.hash & mask;
  // The step grows by one each time: from slot 5 the probe visits 6, 8, 11 and so on, wrapping by
  // the mask. In a power-of-two table this reaches every slot.
  for (size_t step = 1; m_Slots[i].id.hash >= 2; ++step) {
    if (Equal(m_Slots[i].id, id)) return m_Slots[i].index;
    i = (i + step) & mask;
  }
  m_Slots[i].id = id;
  // Indices count up from 0 in order of first insertion, so Size() is also the length BindCurves
  // needs for its array.
  m_Slots[i].index = m_Count++;
  return m_Slots[i].index;
}

// --- type trees ----------------------------------------------------------------------------------

AnimationTypeTreeCache::~AnimationTypeTreeCache() {
  for (auto& [classID, tree] : m_Trees) DeleteWithLabel(tree, kMemTypeTree);
}

const TypeTree& AnimationTypeTreeCache::TreeFor(Object& target, TypeTree& scratch) {
  // Scripts share this class ID but differ in their fields, so their tree is built anew into the
  // caller's scratch, and the result lives only as long as scratch does. Other classes are built
  // once, from the first target seen.
  if (target.GetClassID() == kGameBehaviourClassID) {
    BuildTypeTreeForObject(target, scratch, 0);
    return scratch;
  }
  TypeTree*& tree = m_Trees[target.GetClassID()];
  if (!tree) {
    tree = NewWithLabel<TypeTree>(kMemTypeTree, kMemTypeTree);
    BuildTypeTreeForObject(target, *tree, 0);
  }
  return *tree;
}

AnimationTypeTreeCache& GetAnimationTypeTreeCache() {
  CreateTypeTreeCache(nullptr);
  return *g_TypeTreeCache;
}

// --- binding -------------------------------------------------------------------------------------

int32_t AnimationBinder::InsertCurve(CurveIDSet& set, CurveID& id) {
  // The hash is written back into the caller's id, so inserting the same id again skips the
  // hashing.
  if (id.hash == 0) id.hash = LegacyCurveIDHash(id.path, id.attribute);
  return set.Insert(id);
}

// Tries the special cases first and falls back to the type tree. On success targetPtr and bindType
// describe the write; on failure the caller must ignore both, as targetPtr may already have
// changed.
bool AnimationBinder::BindCurve(AnimationTypeTreeCache& cache, int32_t classID, Object& target, const char* attribute,
                                void*& targetPtr, int32_t& bindType) {
  // The generic binding has already resolved this curve, so there is no address to find.
  if (bindType == kLegacyCustom) return true;
  if (classID == kGameObjectClassID && std::strcmp(attribute, "m_IsActive") == 0) {
    targetPtr = nullptr;
    bindType = kLegacyActive;
    return true;
  }
  if (classID == kTransformClassID) {
    auto& t = static_cast<Transform&>(target);
    // These kinds point straight at the transform's own fields. Euler and rotation share the
    // rotation field, and only the kind tells a writer which form its values have. SetFloatValue
    // refuses all four.
    const struct {
      const char* name;
      int32_t kind;
      const void* field;
    } channels[] = {{"m_LocalPosition", kLegacyPosition, &t.GetLocalPosition()},
                    {"m_LocalScale", kLegacyScale, &t.GetLocalScale()},
                    {"m_LocalRotation", kLegacyRotation, &t.GetLocalRotation()},
                    {"m_LocalEuler", kLegacyEuler, &t.GetLocalRotation()}};
    for (const auto& c : channels)
      if (std::strcmp(attribute, c.name) == 0) {
        targetPtr = const_cast<void*>(c.field);
        bindType = c.kind;
        return true;
      }
  }
  if (classID == kMaterialClassID) return BindMaterialAttribute(attribute, targetPtr, bindType);
  if (classID == kSkinnedMeshRendererClassID && std::strncmp(attribute, "blendShape.", 11) == 0) {
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
    if (mesh) {
      const auto& channels = mesh->GetBlendShapes().channels;
      for (size_t i = 0; i < channels.size(); ++i)
        if (std::strcmp(channels[i].name.c_str(), attribute + 11) == 0) {
          targetPtr = nullptr;
          // The channel index sits above the four kind bits: channel 3 is stored as 0x30 plus the
          // kind, and a shift by 4 gives 3 back.
          bindType = int32_t((uint32_t(i) << 4) | kLegacyBlendShape);
          return true;
        }
    }
  }
  TypeTree scratch(kMemTypeTree);
  const TypeTree& tree = cache.TreeFor(target, scratch);
  const TypeTreeIterator node = tree.Root().FindPath(attribute);
  // The test for -1 must come before the offset is used: -1 has the top bit set and would pass for
  // an offset in the managed block.
  if (!node || node.GetByteOffset() == -1) return false;
  const char* type = node.GetTypeName();
  int32_t kind = kLegacyUnbound;
  if (std::strcmp(type, "float") == 0)
    kind = kLegacyFloat;
  else if (std::strcmp(type, "bool") == 0)
    kind = kLegacyBool;
  else if (std::strcmp(type, "UInt8") == 0 && (node.Node().m_MetaFlag & kMetaIntegerAsBool))
    kind = kLegacyBool;
  else if (std::strcmp(type, "PPtr<Material>") == 0)
    kind = kLegacyMaterialReference;
  else if (std::strcmp(type, "PPtr<Sprite>") == 0)
    kind = kLegacySpriteReference;
  if (kind == kLegacyUnbound) return false;
  const uint32_t offset = uint32_t(node.GetByteOffset());
  uint8_t* base = reinterpret_cast<uint8_t*>(&target);
  if (offset & kOffsetInSecondaryBlock) {
    base = static_cast<uint8_t*>(ManagedBase(target));
    if (!base) return false;
  }
  // The flag bit is removed before adding: 0x80000010 becomes base + 0x10.
  targetPtr = base + (offset & ~kOffsetInSecondaryBlock);
  bindType = kind;
  return true;
}

void AnimationBinder::BindCurves(AnimationTypeTreeCache& cache, const CurveIDSet& set, Transform& root,
                                 dynamic_array<LegacyBoundCurve>& bound, dynamic_array<Transform*>& animatedTransforms,
                                 uint32_t& channelMask) {
  bound.clear();
  // One record per identifier, at the index Insert returned. A curve that can't be bound returns
  // early and keeps its default record, so the other indices don't shift.
  bound.resize_initialized(size_t(set.Size()), LegacyBoundCurve{});
  animatedTransforms.clear();
  channelMask = 0;
  std::unordered_set<Transform*> marked;
  set.ForEach([&](const CurveID& id, int32_t index) {
    LegacyBoundCurve& record = bound[size_t(index)];
    record = LegacyBoundCurve{};
    Transform* transform = id.path[0] ? root.FindChildByPath(id.path) : &root;
    GameObject* gameObject = transform ? transform->GetGameObjectPtr() : nullptr;
    if (!gameObject) return;
    Object* target = nullptr;
    int32_t bindType = kLegacyUnbound;
    BoundCurve custom;
    if (id.classID == kLightClassID) {
      GenericAnimationBindingCache* generic = GetGenericAnimationBindingCache();
      if (!generic) return;
      GenericBinding binding;
      generic->CreateGenericBinding(id.path, kLightClassID, id.script, id.attribute, false, binding);
      if (generic->BindGeneric(binding, *transform, custom) == kNotBound) return;
      target = custom.targetObject;
      bindType = kLegacyCustom;
    } else if (id.classID == kMaterialClassID) {
      // Material curves target the renderer on the object; BindCurve stores which of its materials
      // is meant.
      target = gameObject->QueryComponentDerivedFrom(kRendererClassID);
    } else if (id.classID == kGameObjectClassID) {
      target = gameObject;
    } else if (id.classID == kGameBehaviourClassID) {
      target = FindScriptComponent(*gameObject, id.script);
    } else {
      target = gameObject->QueryComponentDerivedFrom(id.classID);
    }
    if (!target) return;
    void* pointer = nullptr;
    if (!BindCurve(cache, id.classID, *target, id.attribute, pointer, bindType)) return;
    if (id.classID == kTransformClassID) {
      marked.insert(transform);
      // Reached only for curves that bound. Prefixes are compared so that a single component, such
      // as "m_LocalPosition.x" bound as a plain float, sets its channel too: 1 for position, 2 for
      // rotation, 8 for scale.
      if (std::strncmp(id.attribute, "m_LocalRotation", 15) == 0 || std::strncmp(id.attribute, "m_LocalEuler", 12) == 0)
        channelMask |= 2;
      else if (std::strncmp(id.attribute, "m_LocalPosition", 15) == 0)
        channelMask |= 1;
      else if (std::strncmp(id.attribute, "m_LocalScale", 12) == 0)
        channelMask |= 8;
    }
    record.targetPtr = pointer;
    record.bindType = bindType;
    record.targetObject = target;
    record.targetInstanceID = target->GetInstanceID();
    record.customBinding = custom;
  });
  // Has to wait until every curve is bound, since the walk stops at marked transforms and needs
  // the complete set.
  CollectAnimated(root, marked, animatedTransforms);
}

bool AnimationBinder::SetFloatValue(const LegacyBoundCurve& bound, float value) {
  // Switches turn on beyond 0.001 in either direction: 0.0005 counts as off, -0.5 as on.
  const bool truth = value > 0.001f || value < -0.001f;
  switch (LegacyBindKindOf(bound.bindType)) {
    case kLegacyFloat: *static_cast<float*>(bound.targetPtr) = value; return true;
    case kLegacyBool: *static_cast<uint8_t*>(bound.targetPtr) = truth ? 1 : 0; return true;
    case kLegacyBlendShape:
      static_cast<SkinnedMeshRenderer*>(bound.targetObject)->SetBlendShapeWeight(uint32_t(bound.bindType) >> 4, value);
      return true;
    case kLegacyActive: static_cast<GameObject*>(bound.targetObject)->SetActive(truth); return true;
    case kLegacyCustom: bound.customBinding.SetFloatValue(value); return true;
    case kLegacyMaterialFloat:
    case kLegacyMaterialColor:
    case kLegacyMaterialScaleOffset: {
      auto* renderer = static_cast<Renderer*>(bound.targetObject);
      const int32_t index = int32_t(reinterpret_cast<intptr_t>(bound.targetPtr));
      // Checked at each write because the renderer's material count can change after binding.
      // Negative indices were already refused when binding.
      if (index >= renderer->GetMaterialCount()) return false;
      Material* material = renderer->GetMaterialAt(index, 1);
      if (!material) return false;
      // Reverses the packing made when binding: 0x10000250 plus the kind gives property id 0x25
      // and component 1.
      const int32_t id = int32_t((uint32_t(bound.bindType) >> 4) & 0xFFFFFFu);
      const int component = int((uint32_t(bound.bindType) >> 28) & 0xFu);
      const int32_t kind = LegacyBindKindOf(bound.bindType);
      if (kind == kLegacyMaterialFloat)
        material->SetFloat(id, value);
      else if (kind == kLegacyMaterialColor)
        material->SetColorComponent(id, component, value);
      else
        material->SetTextureScaleOffsetComponent(id, component, value);
      return true;
    }
    // Transform channels, object references and unbound curves end here, as a single float can't
    // set them.
    default: return false;
  }
}
