/*
 * Turns lists of quad vertices into a mesh and draws it with a private material that matches the
 * clipping of its panel. Objects come from a shared pool: Obtain moves one from the parked list to
 * the active list, and releasing it in play mode moves it back. The owner fills the vertex lists
 * and calls UpdateGeometry, which uploads them, refreshes the material and empties the lists.
 * Setters mostly record values or raise rebuildMaterial, and RefreshMaterial acts on them later.
 * Just before rendering, OnWillRenderObject refreshes the material again and writes the clip
 * ranges into it.
 */
#include "Game/Toolkits/Widgets/Drawing/UIDrawCall.h"

#include <cmath>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
constexpr int32_t kDrawCallVertexLimit = 65000;
constexpr int32_t kIndexCacheLimit = 10;
// Hide flags of the draw calls' meshes (4, 16, 32) and materials (4, 8, 16, 32).
constexpr int32_t kDrawCallMeshHideFlags = 52;
constexpr int32_t kDrawCallMaterialHideFlags = 60;

std::string DrawCallUtf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }

void ReplaceAllIn(std::string& text, const std::string& from, const std::string& to) {
  // An empty search text is found at every position, so the loop below would never end.
  if (from.empty()) return;
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

VE::Shader* FindShaderNamed(const std::string& name) { return VE::Shader::Find(MakeManagedString(name.c_str())); }

bool DrawCallSame(VE::Object* a, VE::Object* b) { return VE::Object::OperatorEqual(a, b); }
}  // namespace

void UIDrawCall::StaticCtor() {
  activeDrawCalls = RuntimeApi::New<TarqList<UIDrawCall*>>();
  parkedDrawCalls = RuntimeApi::New<TarqList<UIDrawCall*>>();
  indexCache = RuntimeApi::New<System::Collections::Generic::List<ManagedArrayOf<int32_t>*>>(kIndexCacheLimit);
}

void UIDrawCall::Init() {
  // The depth range starts inverted, with the largest value as minimum and the smallest as
  // maximum, so the first depth compared against it replaces both.
  minDepth = 2147483647;
  maxDepth = -2147483647 - 1;
  verts = RuntimeApi::New<TarqList<VE::Vector3>>();
  norms = RuntimeApi::New<TarqList<VE::Vector3>>();
  tans = RuntimeApi::New<TarqList<VE::Vector4>>();
  uvs = RuntimeApi::New<TarqList<VE::Vector2>>();
  cols = RuntimeApi::New<TarqList<VE::Color>>();
  // Starting with the flag raised makes the first RefreshMaterial that has a panel build the
  // material.
  rebuildMaterial = true;
  renderQueue = 3000;
}

void UIDrawCall::SetActiveWithChildren(VE::GameObject* target, bool state) {
  if (!VE::Present(target)) return;
  // Children first when switching on, so that their enable messages see an active parent last.
  VE::Transform* t = target->get_transform();
  if (state) {
    target->SetActive(true);
    for (int32_t i = 0; i < t->get_childCount(); ++i) SetActiveWithChildren(t->GetChild(i)->get_gameObject(), true);
  } else {
    // Switching off works from the deepest children upwards, so a parent is still active while its
    // children are turned off.
    for (int32_t i = 0; i < t->get_childCount(); ++i) SetActiveWithChildren(t->GetChild(i)->get_gameObject(), false);
    target->SetActive(false);
  }
}

UIDrawCall* UIDrawCall::ObtainBody(ManagedString* name) {
  while (parkedDrawCalls->size > 0) {
    UIDrawCall* dc = parkedDrawCalls->Pop();
    // A parked object may have been destroyed in the meantime; it is dropped here and the next one
    // is tried.
    if (!VE::Present(dc)) continue;
    activeDrawCalls->Add(dc);
    // Without a new name, a reused object keeps the one from its last use.
    if (name) dc->get_gameObject()->set_name(name);
    SetActiveWithChildren(dc->get_gameObject(), true);
    return dc;
  }
  auto* object = RuntimeApi::New<VE::GameObject>(name);
  // Pooled objects have to outlive a scene change, since the lists keep pointing at them.
  VE::Object::DontDestroyOnLoad(object);
  UIDrawCall* dc = object->AddComponentGeneric<UIDrawCall>();
  activeDrawCalls->Add(dc);
  return dc;
}

UIDrawCall* UIDrawCall::CreateNamedBody(ManagedString* name, UIPanel* panel, VE::Material* mat, VE::Texture* tex,
                                        VE::Shader* shaderValue) {
  UIDrawCall* dc = Obtain(name);
  dc->get_gameObject()->set_layer(panel->get_gameObject()->get_layer());
  dc->set_baseMaterial(mat);
  dc->set_mainTexture(tex);
  dc->set_shader(shaderValue);
  dc->set_renderQueue(panel->baseRenderQueue);
  dc->set_sortingOrder(panel->sortingOrder);
  // This fills ownerPanel and not panel. RefreshMaterial returns at once while panel is missing,
  // so panel must be set before a material can appear.
  dc->ownerPanel = panel;
  return dc;
}

void UIDrawCall::ReleaseActiveBody() {
  const bool playing = VE::Application::get_isPlaying();
  for (int32_t i = activeDrawCalls->size - 1; i >= 0; --i) {
    UIDrawCall* dc = (*activeDrawCalls->buffer)[size_t(i)];
    if (!VE::Present(dc)) continue;
    if (playing)
      SetActiveWithChildren(dc->get_gameObject(), false);
    else
      VE::Object::DestroyImmediateKeepAssets(dc->get_gameObject());
  }
  activeDrawCalls->Clear();
}

void UIDrawCall::DestroyParkedBody() {
  for (int32_t i = parkedDrawCalls->size - 1; i >= 0; --i) {
    UIDrawCall* dc = (*parkedDrawCalls->buffer)[size_t(i)];
    if (VE::Present(dc)) VE::Object::DestroyImmediateKeepAssets(dc->get_gameObject());
  }
  parkedDrawCalls->Clear();
}

int32_t UIDrawCall::CountForPanelBody(UIPanel* owner) {
  int32_t count = 0;
  for (int32_t i = 0; i < activeDrawCalls->size; ++i)
    if ((*activeDrawCalls->buffer)[size_t(i)]->ownerPanel == owner) ++count;
  return count;
}

void UIDrawCall::ReleaseBody(UIDrawCall* dc) {
  if (!VE::Present(dc)) return;
  dc->renderCallback = nullptr;
  if (VE::Application::get_isPlaying()) {
    // Parking depends on the removal having worked, so releasing the same draw call twice cannot
    // put it in the pool twice. Switching it off triggers OnDisable, which clears the references
    // of the finished use.
    if (activeDrawCalls->Remove(dc)) {
      SetActiveWithChildren(dc->get_gameObject(), false);
      parkedDrawCalls->Add(dc);
    }
  } else {
    activeDrawCalls->Remove(dc);
    // Outside play mode nothing is pooled, and the object is destroyed at once.
    VE::Object::DestroyImmediateKeepAssets(dc->get_gameObject());
  }
}

// Index arrays are shared through the cache, so callers must not change the array they get. The
// length alone serves as the key, because the pattern depends only on the number of quads and
// indexCount has to be six per four vertices.
ManagedArrayOf<int32_t>* UIDrawCall::GetQuadIndicesBody(int32_t vertexCount, int32_t indexCount) {
  const int32_t cached = indexCache->get_Count();
  for (int32_t i = 0; i < cached; ++i) {
    ManagedArrayOf<int32_t>* entry = indexCache->get_Item(i);
    if (entry && int32_t(entry->Length()) == indexCount) return entry;
  }
  ManagedArrayOf<int32_t>* made = ManagedArrayOf<int32_t>::New(size_t(indexCount));
  int32_t* out = made->Data();
  int32_t at = 0;
  for (int32_t i = 0; i < vertexCount && at + 6 <= indexCount; i += 4) {
    // Each quad becomes two triangles that share the diagonal from corner 0 to corner 2. Eight
    // vertices give 0, 1, 2, 2, 3, 0 and then 4, 5, 6, 6, 7, 4.
    out[at++] = i;
    out[at++] = i + 1;
    out[at++] = i + 2;
    out[at++] = i + 2;
    out[at++] = i + 3;
    out[at++] = i;
  }
  // The test runs before the new array is added, so a cache of ten still grows to eleven. From
  // then on, each new array pushes out the oldest.
  if (indexCache->get_Count() > kIndexCacheLimit) indexCache->RemoveAt(0);
  indexCache->Add(made);
  return made;
}

void UIDrawCall::set_renderQueue(int32_t value) {
  if (renderQueue == value) return;
  renderQueue = value;
  // The stored value also covers the time before a material exists, as RemakeMaterial applies it
  // to each new one.
  if (VE::Present(drawMaterial)) drawMaterial->set_renderQueue(value);
}

int32_t UIDrawCall::get_sortingOrder() { return VE::Present(meshRenderer) ? meshRenderer->get_sortingOrder() : 0; }

void UIDrawCall::set_sortingOrder(int32_t value) {
  if (VE::Present(meshRenderer) && meshRenderer->get_sortingOrder() != value) meshRenderer->set_sortingOrder(value);
}

ManagedString* UIDrawCall::get_sortingLayerName() {
  // The name is read from the renderer once and then kept; until a renderer exists the answer is
  // null.
  if (!sortingLayerName || sortingLayerName->GetLength() == 0) {
    if (!VE::Present(meshRenderer)) return nullptr;
    sortingLayerName = meshRenderer->get_sortingLayerName();
  }
  return sortingLayerName;
}

void UIDrawCall::set_sortingLayerName(ManagedString* value) {
  if (!VE::Present(meshRenderer)) return;
  const bool same = (value == nullptr && sortingLayerName == nullptr) ||
                    (value && sortingLayerName && ManagedStrings::Equals(value, sortingLayerName));
  if (same) return;
  sortingLayerName = value;
  meshRenderer->set_sortingLayerName(value);
}

int32_t UIDrawCall::get_effectiveRenderQueue() {
  // This can differ from the stored renderQueue if the queue was set on the material directly.
  return VE::Present(drawMaterial) ? drawMaterial->get_renderQueue() : renderQueue;
}

VE::Transform* UIDrawCall::get_cachedTransform() {
  if (!VE::Present(cachedTransform)) cachedTransform = get_transform();
  return cachedTransform;
}

void UIDrawCall::set_baseMaterial(VE::Material* value) {
  if (DrawCallSame(widgetMaterial, value)) return;
  widgetMaterial = value;
  // The material is only marked here, so several changes in a row cost a single rebuild at the
  // next refresh.
  rebuildMaterial = true;
}

void UIDrawCall::set_shader(VE::Shader* value) {
  widgetShader = value;
  // CreateMaterial may have put a clipping variant into `shader`. Setting the plain shader again
  // then counts as a change and asks for a rebuild, which picks the variant anew.
  if (DrawCallSame(shader, value)) return;
  shader = value;
  rebuildMaterial = true;
}

void UIDrawCall::set_mainTexture(VE::Texture* value) {
  mainTexture = value;
  if (VE::Present(drawMaterial)) drawMaterial->SetMainTexture(value);
}

void UIDrawCall::CreateMaterial() {
  textureClip = false;
  legacyShader = false;
  // The count is stored so that RefreshMaterial can tell when the panel's clipping has changed
  // since this material was built.
  clipCount = VE::Present(panel) ? UIPanel::CountClippingAncestors(panel) : 0;
  // An explicitly set shader wins over the one of the base material, and the default name is used
  // when neither is there.
  std::string name = VE::Present(shader)           ? DrawCallUtf8(shader->get_name())
                     : VE::Present(widgetMaterial) ? DrawCallUtf8(widgetMaterial->get_shader()->get_name())
                                                   : std::string(Texts::kDefaultWidgetShader);
  ReplaceAllIn(name, Texts::kLegacyShaderFragment, Texts::kCurrentShaderFragment);
  // The shader may already be a variant chosen by an earlier pass, so its decorations are removed
  // first: "Foo 2" becomes "Foo". Otherwise the parts added below would pile up and no shader
  // would be found.
  if (name.size() > 2 && name[name.size() - 2] == ' ' && name.back() >= '1' && name.back() <= '9')
    name.resize(name.size() - 2);
  const std::string prefix = Texts::kHiddenShaderPrefix;
  if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
  ReplaceAllIn(name, Texts::kSoftClipSuffix, "");
  ReplaceAllIn(name, Texts::kTextureClipSuffix, "");
  // A failed search stores null in `shader`, and the fallbacks below depend on that to know that
  // they must go on.
  auto use = [this](const std::string& candidate) {
    VE::Shader* found = FindShaderNamed(candidate);
    if (!DrawCallSame(found, shader)) {
      shader = found;
      rebuildMaterial = true;
    }
  };
  // A mask texture takes precedence over counted clipping, so this case is decided first.
  if (VE::Present(panel) && panel->clipMode == Clipping::MaskTexture) {
    textureClip = true;
    use(prefix + name + Texts::kTextureClipSuffix);
  } else if (clipCount > 0) {
    const std::string count = Texts::kClipCountSeparator + std::to_string(clipCount);
    // With two clipping levels, the variant numbered 2 is tried with the hidden prefix and then
    // without it. The soft-clip shader is a last resort that handles a single level, which is why
    // it is limited to a count of one.
    use(prefix + name + count);
    if (!VE::Present(shader)) use(name + count);
    if (!VE::Present(shader) && clipCount == 1) {
      legacyShader = true;
      use(name + Texts::kSoftClipSuffix);
    }
  } else {
    use(name);
  }
  // If no variant was found, the default widget shader is used so that something can still be
  // drawn.
  if (!VE::Present(shader)) use(Texts::kDefaultWidgetShader);
  if (VE::Present(widgetMaterial)) {
    // A copy is made because the queue, texture and clip values written later belong to this draw
    // call alone and must not reach the shared base material.
    drawMaterial = RuntimeApi::New<VE::Material>(widgetMaterial);
    drawMaterial->set_name(
        ManagedStrings::Concat(MakeManagedString(Texts::kMaterialNamePrefix), widgetMaterial->get_name()));
    drawMaterial->set_hideFlags(VE::HideFlags(kDrawCallMaterialHideFlags));
    drawMaterial->CopyPropertiesFromMaterial(widgetMaterial);
    ManagedArrayOf<ManagedString*>* keywords = widgetMaterial->get_shaderKeywords();
    if (keywords)
      for (size_t i = 0; i < size_t(keywords->Length()); ++i) drawMaterial->EnableKeyword((*keywords)[i]);
    if (VE::Present(shader))
      drawMaterial->set_shader(shader);
    else if (clipCount > 0) {
      const std::string message =
          name + Texts::kNoClipVariantFirst + std::to_string(clipCount) + Texts::kNoClipVariantSecond;
      VE::Debug::LogError(MakeManagedString(message.c_str()));
    }
  } else if (!VE::Present(shader)) {
    // Not even the default widget shader is there: nothing to draw with.
    drawMaterial = nullptr;
  } else {
    drawMaterial = RuntimeApi::New<VE::Material>(shader);
    drawMaterial->set_name(ManagedStrings::Concat(MakeManagedString(Texts::kMaterialNamePrefix), shader->get_name()));
    drawMaterial->set_hideFlags(VE::HideFlags(kDrawCallMaterialHideFlags));
  }
}

VE::Material* UIDrawCall::RemakeMaterial() {
  // The old material belongs to this draw call and is destroyed before CreateMaterial overwrites
  // the pointer, which would otherwise leave it without an owner.
  if (VE::Present(drawMaterial)) VE::Object::DestroyImmediateKeepAssets(drawMaterial);
  CreateMaterial();
  if (!VE::Present(drawMaterial)) return nullptr;
  // A fresh material knows nothing of the queue and texture set earlier, so both are applied again
  // from the stored fields.
  drawMaterial->set_renderQueue(renderQueue);
  if (VE::Present(mainTexture)) drawMaterial->SetMainTexture(mainTexture);
  if (VE::Present(meshRenderer)) {
    auto* materials = ManagedArrayOf<VE::Material*>::New(1);
    (*materials)[0] = drawMaterial;
    meshRenderer->set_sharedMaterials(materials);
  }
  return drawMaterial;
}

void UIDrawCall::RefreshMaterial() {
  if (!VE::Present(panel)) return;
  // The material is kept only while no rebuild is pending and both the clip count and the mask
  // mode still match the panel. Even then, the renderer may have lost it or been created later, so
  // the assignment is checked.
  if (!rebuildMaterial && VE::Present(drawMaterial) && clipCount == UIPanel::CountClippingAncestors(panel) &&
      textureClip == (panel->clipMode == Clipping::MaskTexture)) {
    if (VE::Present(meshRenderer) && !DrawCallSame(meshRenderer->get_sharedMaterial(), drawMaterial)) {
      auto* materials = ManagedArrayOf<VE::Material*>::New(1);
      (*materials)[0] = drawMaterial;
      meshRenderer->set_sharedMaterials(materials);
    }
    return;
  }
  RemakeMaterial();
  // The flag is lowered after the rebuild because CreateMaterial may raise it while swapping
  // shaders. Lowering it first would cause another rebuild at the next refresh.
  rebuildMaterial = false;
}

void UIDrawCall::UpdateGeometry(int32_t count) {
  widgetCount = count;
  const int32_t n = verts->size;
  // Texture coordinates and colours must match the vertices one for one, and the vertices must
  // form whole quads. An empty list fails the test too and ends in the error branch.
  if (n > 0 && uvs->size == n && cols->size == n && n % 4 == 0) {
    if (!VE::Present(filter)) filter = get_gameObject()->GetComponentGeneric<VE::MeshFilter>();
    if (!VE::Present(filter)) filter = get_gameObject()->AddComponentGeneric<VE::MeshFilter>();
    // The limit itself is already too many: 64996 vertices pass, while 65000 clear the mesh and
    // log an error.
    if (n >= kDrawCallVertexLimit) {
      triangles = 0;
      if (VE::Present(filter) && VE::Present(mesh)) mesh->ClearAll();
      const std::string message = Texts::kTooManyVerticesMessage + std::to_string(n);
      VE::Debug::LogError(MakeManagedString(message.c_str()));
    } else {
      // Four vertices need six indices, so 8 vertices give 4 * 3 = 12 indices and 4 triangles.
      const int32_t indexCount = (n >> 1) * 3;
      bool setIndices = !indices || int32_t(indices->Length()) != indexCount;
      if (!VE::Present(mesh)) {
        mesh = RuntimeApi::New<VE::Mesh>();
        mesh->set_hideFlags(VE::HideFlags(kDrawCallMeshHideFlags));
        mesh->set_name(
            VE::Present(widgetMaterial)
                ? ManagedStrings::Concat(MakeManagedString(Texts::kMaterialNamePrefix), widgetMaterial->get_name())
                : MakeManagedString(Texts::kDefaultMeshName));
        mesh->MarkDynamic();
        setIndices = true;
      }
      triangles = n >> 1;
      // The capacity is the length of the backing array, not the number of vertices in use. When
      // all backing arrays agree in length they can be handed to the mesh whole, which avoids
      // copying them.
      const int32_t capacity = int32_t(verts->buffer->Length());
      const bool withNormals = norms->buffer != nullptr;
      bool trim = int32_t(uvs->buffer->Length()) != capacity || int32_t(cols->buffer->Length()) != capacity ||
                  (norms->buffer && int32_t(norms->buffer->Length()) != capacity) ||
                  (tans->buffer && int32_t(tans->buffer->Length()) != capacity);
      if (!trim && VE::Present(panel) && int32_t(panel->queueMode) != 0) trim = mesh->get_vertexCount() != capacity;
      // Copies cut to size are used once less than half of the array is filled. With a capacity of
      // 256, 100 vertices are trimmed and 128 are not.
      if (!trim) trim = (n << 1) < capacity;
      bool trimmed = trim;
      if (!trim && capacity <= kDrawCallVertexLimit) {
        if (mesh->get_vertexCount() != capacity) {
          // Clearing before the vertex count changes keeps old indices from pointing past the new
          // end. It also removes the triangles, so they must be set again.
          mesh->Clear(true);
          setIndices = true;
        }
        // The arrays may carry unused slots after the first n vertices. These are not drawn, as
        // the indices cover n vertices only.
        mesh->set_vertices(verts->buffer);
        mesh->set_uv(uvs->buffer);
        mesh->set_colors(cols->buffer);
        if (withNormals) mesh->set_normals(norms->buffer);
        if (tans->buffer) mesh->set_tangents(tans->buffer);
      } else {
        if (!trim) {
          if (mesh->get_vertexCount() != n) {
            mesh->Clear(true);
            setIndices = true;
          }
        } else {
          mesh->Clear(true);
          setIndices = true;
        }
        mesh->set_vertices(verts->ToArray());
        mesh->set_uv(uvs->ToArray());
        mesh->set_colors(cols->ToArray());
        if (norms->size > 0) mesh->set_normals(norms->ToArray());
        if (tans->size > 0) mesh->set_tangents(tans->ToArray());
      }
      if (setIndices) {
        indices = GetQuadIndices(n, indexCount);
        mesh->set_triangles(indices);
      }
      // skipBoundsUpdate counts only for untrimmed uploads; after a trimmed one the bounds are
      // always worked out again.
      if (trimmed || !skipBoundsUpdate) mesh->RecalculateBounds();
      filter->set_mesh(mesh);
    }
    if (!VE::Present(meshRenderer)) meshRenderer = get_gameObject()->GetComponentGeneric<VE::MeshRenderer>();
    if (!VE::Present(meshRenderer)) meshRenderer = get_gameObject()->AddComponentGeneric<VE::MeshRenderer>();
    // The renderer must exist by now, because the refresh is what hands it the material.
    RefreshMaterial();
  } else {
    if (VE::Present(filter) && VE::Present(mesh)) mesh->ClearAll();
    const std::string message = Texts::kBadGeometryMessage + std::to_string(n);
    VE::Debug::LogError(MakeManagedString(message.c_str()));
  }
  // The lists are emptied on success and on failure alike, so the caller has to fill them again
  // before each call.
  verts->Clear();
  uvs->Clear();
  cols->Clear();
  norms->Clear();
  tans->Clear();
}

void UIDrawCall::ApplyClipLevel(int32_t index, VE::Vector4 cr, VE::Vector2 softness, float angle) {
  // Degrees become radians with the sign turned, so 90 becomes about -1.5708.
  angle *= -0.017453292f;
  VE::Vector2 sharpness{1000.0f, 1000.0f};
  // Sharpness is the clip extent divided by the soft edge: 200 over 20 gives 10. An edge of zero
  // or less keeps 1000, which also avoids the division.
  if (softness.x > 0.0f) sharpness.x = cr.z / softness.x;
  if (softness.y > 0.0f) sharpness.y = cr.w / softness.y;
  // Levels beyond the number of property ids are left out, and Awake makes four.
  if (index >= int32_t(clipRangeIds->Length())) return;
  // Scaling a point by the last two values and adding the first two maps the range to -1..1. For a
  // range of (50, 20, 100, 40) this gives (-0.5, -0.5, 0.01, 0.025), and x = 150 lands on 1.
  drawMaterial->SetColorById((*clipRangeIds)[size_t(index)],
                             VE::Vector4{-cr.x / cr.z, -cr.y / cr.w, 1.0f / cr.z, 1.0f / cr.w});
  drawMaterial->SetColorById((*clipArgIds)[size_t(index)],
                             VE::Vector4{sharpness.x, sharpness.y, std::sin(angle), std::cos(angle)});
}

void UIDrawCall::Awake() {
  // The names are turned into ids once, so that rendering can set the values without a lookup by
  // text.
  if (!clipRangeIds) {
    clipRangeIds = ManagedArrayOf<int32_t>::New(4);
    for (size_t i = 0; i < 4; ++i)
      (*clipRangeIds)[i] = VE::Shader::PropertyToID(MakeManagedString(Texts::kClipRangeProperties[i]));
  }
  if (!clipArgIds) {
    clipArgIds = ManagedArrayOf<int32_t>::New(4);
    for (size_t i = 0; i < 4; ++i)
      (*clipArgIds)[i] = VE::Shader::PropertyToID(MakeManagedString(Texts::kClipArgsProperties[i]));
  }
}

void UIDrawCall::OnDisable() {
  minDepth = 2147483647;
  maxDepth = -2147483647 - 1;
  // The references of this use are dropped so that a parked draw call keeps no panel, texture or
  // base material alive. The mesh stays for the next use and goes only in OnDestroy.
  panel = nullptr;
  ownerPanel = nullptr;
  widgetShader = nullptr;
  clipTexture = nullptr;
  widgetMaterial = nullptr;
  mainTexture = nullptr;
  // The renderer lets go of the material before it is destroyed, so it is not left holding a dead
  // one.
  if (VE::Present(meshRenderer)) meshRenderer->set_sharedMaterials(ManagedArrayOf<VE::Material*>::New(0));
  if (VE::Present(drawMaterial)) VE::Object::DestroyImmediateKeepAssets(drawMaterial);
  drawMaterial = nullptr;
}

void UIDrawCall::OnDestroy() {
  if (VE::Present(mesh)) VE::Object::DestroyImmediateKeepAssets(mesh);
  mesh = nullptr;
}

void UIDrawCall::OnWillRenderObject() {
  // The refresh comes first because it settles clipCount, textureClip and legacyShader, which
  // choose the branch below.
  RefreshMaterial();
  if (renderCallback) renderCallback->Invoke(VE::Present(drawMaterial) ? drawMaterial : widgetMaterial);
  if (!VE::Present(drawMaterial) || clipCount == 0) return;
  if (textureClip) {
    const VE::Vector4 cr = panel->shaderClipRange;
    drawMaterial->SetColorById((*clipRangeIds)[0], VE::Vector4{-cr.x / cr.z, -cr.y / cr.w, 1.0f / cr.z, 1.0f / cr.w});
    drawMaterial->SetTextureByName(MakeManagedString(Texts::kClipTextureProperty), clipTexture);
  } else if (!legacyShader) {
    int32_t level = 0;
    // The walk goes from the draw call's own panel outwards, so level 0 is that panel if it clips.
    // Panels without clipping use up no level.
    for (UIPanel* p = panel; VE::Present(p); p = p->parentPanel) {
      if (!p->get_hasClipping()) continue;
      float angle = 0.0f;
      VE::Vector4 cr = p->shaderClipRange;
      if (p != panel) {
        const VE::Vector3 pos =
            p->GetCachedTransform()->InverseTransformPoint(panel->GetCachedTransform()->get_position());
        // An outer panel's range is given in its own space, so this panel's position there is
        // subtracted. If this panel sits at x = 30 and the outer range is centred on 0, the centre
        // becomes -30.
        cr.x -= pos.x;
        cr.y -= pos.y;
        const VE::Vector3 outer = p->GetCachedTransform()->get_rotation().ToEulerDegrees();
        const VE::Vector3 inner = panel->GetCachedTransform()->get_rotation().ToEulerDegrees();
        const float dx = TarqMath::WrapAngle(outer.x - inner.x), dy = TarqMath::WrapAngle(outer.y - inner.y);
        // Only the turn around z is passed on as an angle. A tilt around x or y relative to the
        // outer panel cannot be expressed, so it is reported.
        if (std::fabs(dx) > 0.001f || std::fabs(dy) > 0.001f)
          VE::Debug::LogWarningWithContext(MakeManagedString(Texts::kClipRotationWarning), panel);
        angle = TarqMath::WrapAngle(outer.z - inner.z);
      }
      ApplyClipLevel(level++, cr, p->softEdge, angle);
    }
  } else {
    const VE::Vector4 cr = panel->shaderClipRange;
    const VE::Vector2 soft = panel->softEdge;
    // The single-level shader takes its clip range through the offset and scale of the main
    // texture, using the same mapping as ApplyClipLevel but without a rotation.
    drawMaterial->SetMainTextureOffset(VE::Vector2{-cr.x / cr.z, -cr.y / cr.w});
    drawMaterial->SetMainTextureScale(VE::Vector2{1.0f / cr.z, 1.0f / cr.w});
    VE::Vector2 sharpness{1000.0f, 1000.0f};
    if (soft.x > 0.0f) sharpness.x = cr.z / soft.x;
    if (soft.y > 0.0f) sharpness.y = cr.w / soft.y;
    drawMaterial->SetColorByName(MakeManagedString(Texts::kClipSharpnessProperty),
                                 VE::Vector4{sharpness.x, sharpness.y, 0.0f, 0.0f});
  }
}

}  // namespace Tarq
