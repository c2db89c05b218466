/*
 * Turns lens settings into an engine camera's viewport and projection matrix, and places objects
 * against the resulting view. UpdateMatrices drives the work before culling: it upgrades stored
 * data, measures the screen, picks a screen rule from the root of the inheritance chain and hands
 * both to ComputeProjection. That step also stores screenArea and nativeArea, which UpdateAnchor
 * reads, so anchors follow the last completed matrix update. The shared camera list serves the
 * lookup by layer and must exist before a camera wakes.
 */
#include "Game/Toolkits/Sprites/PlivCamera.h"

#include <cmath>

#include "Game/Toolkits/Sprites/PlivHelpers.h"
#include "Managed/Engine/Debug.h"

namespace Pliv {
namespace VE = VeltoEngine;
namespace {
// Compares exactly, without a tolerance: callers skip the write to the engine camera when nothing
// moved, yet pass on even the smallest change.
bool RectsDiffer(const VE::Rect& a, const VE::Rect& b) {
  return a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height;
}

bool MatricesDiffer(VE::Matrix4x4 a, VE::Matrix4x4 b) {
  for (int i = 0; i < 16; ++i)
    if (a.Elements()[i] != b.Elements()[i]) return true;
  return false;
}

void LogError(const std::string& text) { VE::Debug::LogError(MakeManagedString(text)); }
}  // namespace

void PlivLensSettings::Ctor() {
  projection = LensProjection::Orthographic;
  halfViewHeight = 10.0f;
  pixelsPerWorldUnit = 100.0f;
  originMode = LensOrigin::FromCentre;
  sizing = LensSizing::ByPixelsPerWorldUnit;
  sortMode = VE::TransparencySortMode::Default;
  fieldOfView = 60.0f;
  viewportRect = VE::Rect{0, 0, 1, 1};
}

PlivScreenRule* PlivScreenRule::MakeDefault() {
  auto* rule = RuntimeApi::New<PlivScreenRule>();
  rule->name = MakeManagedString(kDefaultName);
  rule->match = RuleMatch::AnyScreen;
  rule->scaling = RuleScaling::FitInside;
  rule->offsetMode = RuleOffset::CentreOnScreen;
  return rule;
}

bool PlivScreenRule::Matches(int32_t screenWidth, int32_t screenHeight) {
  switch (match) {
    case RuleMatch::ExactResolution: return screenWidth == width && screenHeight == height;
    case RuleMatch::AspectRatio:
      // Scales the screen's height to the rule's aspect width. For a 16:9 rule, 1366 x 768 gives
      // 768 / 1366 * 16 = 8.996, which is within 0.05 of 9 and matches.
      return std::fabs(float(screenHeight) / float(screenWidth) * aspectWidth - aspectHeight) < 0.05f;
    case RuleMatch::AnyScreen: return true;
    default: return false;
  }
}

// Version 0 data has no usable match kind, so it is derived from the size: 0 x 0 and -1 x -1 mean
// any screen, and other sizes must be met exactly.
void PlivScreenRule::UpgradeFrom(int32_t version) {
  if (version != 0) return;
  match =
      (width == 0 && height == 0) || (width == -1 && height == -1) ? RuleMatch::AnyScreen : RuleMatch::ExactResolution;
}

// --- PlivCamera ----------------------------------------------------------------------------------

void PlivCamera::Ctor() {
  dataVersion = 0;
  settings = RuntimeApi::New<PlivLensSettings>();
  screenRules = ManagedArrayOf<PlivScreenRule*>::New(1);
  (*screenRules)[0] = PlivScreenRule::MakeDefault();
  nativeWidth = 960;
  nativeHeight = 640;
  regionPixels = VE::Vector4{0, 0, 100, 100};
  zoom = 1.0f;
  toolPreviewSize = VE::Vector2{960, 640};
  fullViewport = VE::Rect{0, 0, 1, 1};
}

void PlivCamera::set_InheritFrom(PlivCamera* value) {
  // Assigning the same camera keeps the cached root; a real change clears it, so that the next
  // get_SettingsSource call walks the chain again.
  if (VE::Object::OperatorEqual(inheritFrom, value)) return;
  inheritFrom = value;
  settingsRootCache = nullptr;
}

// Climbs the inheritFrom chain recursively and caches the result in every camera it passes. The
// walk stops at a camera that inherits from nothing or from itself, so a camera naming itself is
// its own root.
PlivCamera* PlivCamera::get_SettingsSource() {
  if (Present(settingsRootCache)) return settingsRootCache;
  PlivCamera* root = this;
  if (Present(inheritFrom) && VE::Object::OperatorNotEqual(inheritFrom, this)) root = inheritFrom->get_SettingsSource();
  settingsRootCache = root;
  return root;
}

// Looks the component up once and keeps it. While none is found, each call searches and logs again
// and the result is not present, so callers that can meet this case test it first.
VE::Camera* PlivCamera::get_EngineCamera() {
  if (Present(engineCamera)) return engineCamera;
  engineCamera = GetComponentGeneric<VE::Camera>();
  if (!Present(engineCamera)) LogError("PlivCamera: no engine camera on the game object of this toolkit camera");
  return engineCamera;
}

VE::Camera* PlivCamera::get_RenderingCamera() {
  // A region camera's own viewport covers just its region, so its pixel size would not be that of
  // the screen. The parent's engine camera stands in, provided that it fills the whole viewport.
  if (renderRegion && Present(inheritFrom)) {
    VE::Camera* inherited = inheritFrom->get_EngineCamera();
    if (Present(inherited) && !RectsDiffer(inherited->get_rect(), fullViewport)) return inherited;
  }
  return get_EngineCamera();
}

VE::Vector2 PlivCamera::MeasureScreen() {
  VE::Camera* cam = get_RenderingCamera();
  return VE::Vector2{float(cam->get_pixelWidth()), float(cam->get_pixelHeight())};
}

// The first matching rule wins, so an AnyScreen entry hides all those after it. No array or no
// match gives null, which ComputeScale treats as scale 1 and ComputeOffset as no offset; a null
// entry raises.
PlivScreenRule* PlivCamera::get_CurrentScreenRule() {
  if (!screenRules) return nullptr;
  VE::Camera* cam = get_RenderingCamera();
  const int32_t width = cam->get_pixelWidth(), height = cam->get_pixelHeight();
  for (int32_t i = 0; i < screenRules->Length(); ++i) {
    PlivScreenRule* rule = (*screenRules)[size_t(i)];
    if (!rule) RuntimeApi::RaiseNullReferenceException();
    if (rule->Matches(width, height)) return rule;
  }
  return nullptr;
}

PlivCamera* PlivCamera::CameraDrawingLayerBody(int32_t layer) {
  // Wraps the layer into 0..31 even when it is negative: -1 becomes (-1 + 32) % 32 = 31 and 33
  // becomes 1. The shift is thus always valid.
  const int32_t bit = int32_t(1u << uint32_t(((layer % 32) + 32) % 32));
  for (int32_t i = 0; i < allCameras->get_Count(); ++i) {
    PlivCamera* camera = allCameras->get_Item(i);
    if (camera->get_EngineCamera()->get_cullingMask() & bit) return camera;
  }
  return nullptr;
}

// World size of one native pixel; the distance matters in perspective alone. With a half height of
// 10 and a native height of 640 the last line gives 20 / 640 = 0.03125, while 100 pixels per unit
// gives 0.01.
float PlivCamera::UnitsPerPixelAt(float distance) {
  PlivCamera* root = get_SettingsSource();
  PlivLensSettings* s = root->settings;
  if (s->projection == LensProjection::Perspective)
    return std::tan(settings->fieldOfView * 0.017453292f * 0.5f) * distance * 2.0f / float(root->nativeHeight);
  if (s->projection != LensProjection::Orthographic) return 1.0f;
  if (s->sizing == LensSizing::ByPixelsPerWorldUnit) return 1.0f / s->pixelsPerWorldUnit;
  return 2.0f * s->halfViewHeight / float(root->nativeHeight);
}

// Guards the divisions by native and screen sizes in ComputeScale and ComputeProjection. Since
// updates repeat, a refusal is logged once, and the flag is cleared as soon as the sizes are
// usable again.
bool PlivCamera::SizesUsable(PlivCamera* root, float screenWidth, float screenHeight) {
  if (root->nativeWidth > 0 && root->nativeHeight > 0 && screenWidth > 0 && screenHeight > 0) {
    sizeRefusalLogged = false;
    return true;
  }
  if (!sizeRefusalLogged) {
    sizeRefusalLogged = true;
    LogError("PlivCamera: refusing native size " + std::to_string(root->nativeWidth) + " x " +
             std::to_string(root->nativeHeight) + " on a screen of " + std::to_string(int(screenWidth)) + " x " +
             std::to_string(int(screenHeight)) + " pixels (sizes must be positive)");
  }
  return false;
}

void PlivCamera::UpdateMatrices() {
  // Must come first, because an upgrade may rewrite the projection, sizing, origin and viewport
  // read below.
  UpgradeData();
  if (!renderRegion) activeCamera = this;
  VE::Camera* cam = get_EngineCamera();
  PlivCamera* root = get_SettingsSource();
  PlivLensSettings* s = root->settings;
  if (RectsDiffer(cam->get_rect(), settings->viewportRect)) cam->set_rect(settings->viewportRect);
  screenSize = MeasureScreen();
  if (s->projection == LensProjection::Perspective) {
    if (cam->get_orthographic()) cam->set_orthographic(false);
    // Zoom narrows the view: 60 degrees at zoom 2 becomes 30. The floor of 0.001 prevents a
    // division by zero, and the cap keeps a small zoom, such as 0.25 giving 240, below a half
    // turn.
    const float fov = std::min(179.9f, s->fieldOfView / std::max(0.001f, zoom));
    if (cam->get_fieldOfView() != fov) cam->set_fieldOfView(fov);
    const float a = cam->get_aspect();
    // In perspective both areas are in aspect units rather than world units: an aspect of 1.5
    // gives x from -1.5 to 1.5 and y from -1 to 1.
    screenArea = nativeArea = VE::Rect{-a, -1.0f, 2.0f * a, 2.0f};
    // Drops a matrix left by the orthographic path; otherwise it would stay in force in place of
    // the field of view set above.
    cam->ResetProjectionMatrix();
    return;
  }
  if (!cam->get_orthographic()) cam->set_orthographic(true);
  // On a refusal the earlier projection matrix and both areas stay as they were.
  if (!SizesUsable(root, screenSize.x, screenSize.y)) return;
  PlivScreenRule* rule = root->get_CurrentScreenRule();
  const VE::Matrix4x4 m = ComputeProjection(root, rule, true, screenSize.x, screenSize.y);
  if (MatricesDiffer(cam->get_projectionMatrix(), m)) cam->set_projectionMatrix(m);
}

VE::Vector2 PlivCamera::ComputeScale(PlivCamera* root, PlivScreenRule* rule, float w, float h) {
  if (!rule) return VE::Vector2{1, 1};
  const float nw = float(root->nativeWidth), nh = float(root->nativeHeight);
  auto both = [](float v) { return VE::Vector2{v, v}; };
  // Takes the smaller of the two ratios, so the native size fits entirely. For 960 x 640 on 1920 x
  // 1080, 1.778 is not below 1.5, so the height decides: 1080 / 640 = 1.6875. FillOutside would
  // take 2 instead.
  const float fit = w / h < nw / nh ? w / nw : h / nh;
  switch (rule->scaling) {
    case RuleScaling::FixedScale: return both(rule->scale);
    case RuleScaling::MatchWidth: return both(w / nw);
    case RuleScaling::MatchHeight: return both(h / nh);
    case RuleScaling::FitInside: return both(fit);
    case RuleScaling::Stretch: return VE::Vector2{w / nw, h / nh};
    case RuleScaling::FitInsideSnapped:
      // Enlarging snaps down to a whole factor and shrinking to a power of two: 1.6875 becomes 1,
      // 0.7 becomes 0.5, and exactly 1 stays 1.
      return both(fit > 1.0f ? std::floor(fit) : std::pow(2.0f, std::floor(std::log2(fit))));
    case RuleScaling::Unscaled: return both(1.0f);
    case RuleScaling::FillOutside: return both(std::max(w / nw, h / nh));
    default: return both(rule->scale);
  }
}

VE::Vector2 PlivCamera::ComputeOffset(PlivCamera* root, PlivScreenRule* rule, float sx, float sy, float w, float h) {
  if (!rule) return VE::Vector2{0, 0};
  if (rule->offsetMode == RuleOffset::CentreOnScreen) {
    // With a bottom-left origin the view has to start outside the native area to centre it:
    // (1.6875 * 960 - 1920) / 2 = -150 pixels, rounded to a whole pixel. A centred origin needs no
    // shift.
    if (root->settings->originMode == LensOrigin::FromBottomLeft)
      return VE::Vector2{float(std::nearbyint((sx * float(root->nativeWidth) - w) * 0.5f)),
                         float(std::nearbyint((sy * float(root->nativeHeight) - h) * 0.5f))};
    return VE::Vector2{0, 0};
  }
  // The offset moves the view's edges, so it is negated: a rule offset of 20 starts the view at
  // -20 and the content appears 20 pixels further right.
  return VE::Vector2{-rule->offset.x, -rule->offset.y};
}

// Besides returning the matrix, sets the engine camera's viewport and stores screenArea and
// nativeArea. Scales and native sizes come from the root, while zoom, region and viewport are this
// camera's own. Needs positive sizes, which SizesUsable checks beforehand.
VE::Matrix4x4 PlivCamera::ComputeProjection(PlivCamera* root, PlivScreenRule* rule, bool halfPixel, float w, float h) {
  (void)halfPixel;  // the half-pixel shift only applies to platforms this player never is
  PlivLensSettings* s = root->settings;
  VE::Camera* cam = get_EngineCamera();
  VE::Vector2 scale = ComputeScale(root, rule, w, h);
  float sx = scale.x, sy = scale.y;
  const VE::Vector2 offset = ComputeOffset(root, rule, sx, sy, w, h);
  const float ox = offset.x, oy = offset.y;
  const float nw = float(root->nativeWidth), nh = float(root->nativeHeight);
  const bool fromCentre = s->originMode == LensOrigin::FromCentre;
  // The edges l, r, b and t are in screen pixels until the factor k turns them into world units.
  float l = ox, r = ox + w, b = oy, t = oy + h;
  VE::Vector2 o{0, 0};
  bool clipped = false;
  if (renderRegion && Present(inheritFrom)) {
    const float rx = float(int32_t(regionPixels.x)), ry = float(int32_t(regionPixels.y));
    const float rw = float(int32_t(regionPixels.z)), rh = float(int32_t(regionPixels.w));
    float nx = rx * sx / w - ox / w, ny = ry * sy / h - oy / h;
    const float nwv = rw * sx / w, nhv = rh * sy / h;
    // The viewport counts from the screen's corner, so a centred native area adds half of the
    // unused margin. For 960 x 640 on 1920 x 1080 at 1.6875, a region at x = 0 starts at 150 /
    // 1920 = 0.078, and its left edge l lies at -810 pixels.
    if (fromCentre) {
      nx += (w - sx * nw) / w * 0.5f;
      ny += (h - sy * nh) / h * 0.5f;
    }
    const VE::Rect viewport{nx, ny, nwv, nhv};
    if (RectsDiffer(cam->get_rect(), viewport)) cam->set_rect(viewport);
    float cw = std::min(1.0f - nx, nwv), ch = std::min(1.0f - ny, nhv);
    float L = sx * rx - ox, B = sy * ry - oy;
    if (fromCentre) {
      L -= sx * nw * 0.5f;
      B -= sy * nh * 0.5f;
    }
    // A region that begins left of the screen loses its hidden part, and the view's edge moves in
    // by as much. With nx = -0.1, a width of 0.3 and w = 1000, L grows by 100 and 0.2 remains
    // visible.
    if (nx < 0) {
      L -= nx * w;
      cw = nx + nwv;
    }
    if (ny < 0) {
      B -= ny * h;
      ch = ny + nhv;
    }
    l = ox + L;
    r = ox + L + cw * w;
    b = oy + B;
    t = oy + B + ch * h;
    clipped = true;
  } else {
    if (RectsDiffer(cam->get_rect(), settings->viewportRect)) cam->set_rect(settings->viewportRect);
    // Centres the view on the origin by moving both edges half a screen; r - l stays w.
    if (fromCentre) {
      l -= w / 2;
      r -= w / 2;
      b -= h / 2;
      t -= h / 2;
      o = VE::Vector2{-float(nativeWidth) / 2, -float(nativeHeight) / 2};
    }
  }
  const float p = 0.0f;
  float u;
  if (s->sizing == LensSizing::ByPixelsPerWorldUnit)
    u = 1.0f / s->pixelsPerWorldUnit;
  else if (s->sizing == LensSizing::ByViewHeight)
    u = 2.0f * s->halfViewHeight / nh;
  else
    u = s->halfViewHeight;
  // A viewport that covers part of the screen divides the scale by its visible share: x = 0.75
  // with width 0.5 leaves 0.25, so sx is multiplied by 4. Region cameras skip this, as their edges
  // are already cut to the viewport.
  if (!clipped) {
    const VE::Rect viewport = cam->get_rect();
    const float vw = std::min(viewport.width, 1.0f - viewport.x), vh = std::min(viewport.height, 1.0f - viewport.y);
    if (vw > 0 && vh > 0) {
      sx /= vw;
      sy /= vh;
    }
  }
  const float k = u / zoom;
  // Scaled pixels become world units: at 0.01 units per pixel, 1920 pixels and a scale of 1.6875
  // give a width of 11.38, whereas a native width of 960 gives 9.6.
  screenArea = VE::Rect{l * k / sx, b * k / sy, (r - l) * k / sx, (t - b) * k / sy};
  nativeArea = VE::Rect{k * o.x, k * o.y, k * float(nativeWidth), k * float(nativeHeight)};
  return OrthoMatrixBody(sx, sy, (l + p) * k, (r + p) * k, (b - p) * k, (t - p) * k, cam->get_nearClipPlane(),
                         cam->get_farClipPlane());
}

// Maps the pixel-derived edges to -1..1 after scaling by sx and sy. With l = -9.6, r = 9.6 and sx
// = 1.6875, m00 is 0.1758, so x = 5.689, the edge stored in screenArea, lands on 1. The pairs l
// and r, b and t, n and f must each differ.
VE::Matrix4x4 PlivCamera::OrthoMatrixBody(float sx, float sy, float l, float r, float b, float t, float n, float f) {
  VE::Matrix4x4 m{};
  m.m00 = sx * 2.0f / (r - l);
  m.m11 = sy * 2.0f / (t - b);
  m.m22 = -2.0f / (f - n);
  m.m03 = -(r + l) / (r - l);
  m.m13 = -(t + b) / (t - b);
  m.m23 = -(f + n) / (f - n);
  m.m33 = 1.0f;
  return m;
}

void PlivCamera::UpgradeData() {
  if (dataVersion == kCurrentVersion) return;
  if (dataVersion == 0) {
    settings->pixelsPerWorldUnit = 1.0f;
    settings->originMode = LensOrigin::FromBottomLeft;
    settings->sizing = LensSizing::ByPixelsPerWorldUnit;
    settings->projection = LensProjection::Orthographic;
    if (screenRules)
      for (int32_t i = 0; i < screenRules->Length(); ++i) (*screenRules)[size_t(i)]->UpgradeFrom(0);
    if (VE::Camera* cam = GetComponentGeneric<VE::Camera>(); Present(cam)) {
      settings->viewportRect = cam->get_rect();
      if (!cam->get_orthographic()) {
        settings->projection = LensProjection::Perspective;
        // UpdateMatrices divides by zoom, so the stored angle is multiplied first: 30 degrees at
        // zoom 2 is kept as 60 and comes out as 30 again.
        settings->fieldOfView = cam->get_fieldOfView() * zoom;
      }
      cam->set_hideFlags(VE::HideFlags(3));
    }
  }
  VE::Debug::Log(MakeManagedString("PlivCamera: upgraded the camera data of '" + RuntimeApi::StringToUTF8(get_name()) +
                                   "' from version " + std::to_string(dataVersion)));
  // Set after the log line, which still reports the old number, and it makes later calls return at
  // once.
  dataVersion = kCurrentVersion;
}

void PlivCamera::Awake() {
  UpgradeData();
  // OnEnable registers too; the test keeps a camera from being listed twice.
  if (!allCameras->Contains(this)) allCameras->Add(this);
  PlivCamera* root = get_SettingsSource();
  if (root->settings->projection == LensProjection::Perspective)
    get_EngineCamera()->set_transparencySortMode(root->settings->sortMode);
}

void PlivCamera::OnEnable() {
  // UpdateMatrices uses the engine camera without testing it, so a missing one has to be caught
  // here.
  if (Present(get_EngineCamera())) UpdateMatrices();
  if (!renderRegion) activeCamera = this;
  if (!allCameras->Contains(this)) allCameras->Add(this);
}

void PlivCamera::OnDestroy() {
  // CameraDrawingLayerBody calls into each listed camera, so a destroyed one must leave the list.
  if (allCameras->Contains(this)) allCameras->Remove(this);
}

void PlivCamera::OnPreCull() {
  // Queued updates are flushed before the matrices are computed for the coming render.
  PlivUpdateDispatcher::FlushNow();
  UpdateMatrices();
}

// --- anchors -------------------------------------------------------------------------------------

ScreenAnchor PlivCameraAnchor::get_AnchorPoint() {
  // Swaps the top and bottom rows of a value stored in legacyAnchor: 0..2 become 6..8, 6..8 become
  // 0..2, and 3..5 stay. Writing -1 afterwards makes the conversion happen once; a second pass
  // would swap the rows back.
  if (legacyAnchor != -1) {
    const int32_t v = legacyAnchor;
    anchor = ScreenAnchor(v >= 0 && v <= 2 ? v + 6 : v >= 6 && v <= 8 ? v - 6 : v);
    legacyAnchor = -1;
  }
  return anchor;
}

VE::Camera* PlivCameraAnchor::get_AnchorCamera() {
  if (Present(legacyCamera)) {
    anchorCamera = legacyCamera->GetComponentGeneric<VE::Camera>();
    legacyCamera = nullptr;
  }
  return anchorCamera;
}

PlivCamera* PlivCameraAnchor::get_AnchorPlivCamera() {
  VE::Camera* cam = get_AnchorCamera();
  // The cached result belongs to cachedFor, so a changed or destroyed camera causes a new lookup.
  if (VE::Object::OperatorNotEqual(cachedFor, cam) || !Present(cachedFor)) {
    cachedFor = cam;
    cachedPlivCamera = Present(cam) ? cam->GetComponentGeneric<PlivCamera>() : nullptr;
  }
  return cachedPlivCamera;
}

void PlivCameraAnchor::UpdateAnchor() {
  VE::Camera* cam = get_AnchorCamera();
  if (!Present(cam)) return;
  if (!Present(cachedTransform)) cachedTransform = get_transform();
  const float z = cachedTransform->get_localPosition().z;
  PlivCamera* pc = get_AnchorPlivCamera();
  // The stored areas are not world units in perspective, so such a camera is handled as a plain
  // one, through screen pixels and ScreenToWorldPoint.
  if (Present(pc) && pc->settings->projection == LensProjection::Perspective) pc = nullptr;
  VE::Rect area{0, 0, float(cam->get_pixelWidth()), float(cam->get_pixelHeight())};
  float e = 1.0f;
  if (Present(pc)) {
    area = useNativeArea ? pc->nativeArea : pc->screenArea;
    // Offsets are given in pixels: at 0.01 units per pixel an offset of 20 moves the object by
    // 0.2. Without a toolkit camera the factor stays 1.
    e = pc->UnitsPerPixelAt(1.0f);
  }
  const int32_t a = int32_t(get_AnchorPoint());
  VE::Vector3 position{0, 0, 0};
  // The column is a % 3 and the row a / 3, counted from the bottom: 5 is the right edge at middle
  // height. Other values start from zero.
  if (a >= 0 && a <= 8) {
    const float xs[3] = {area.x, area.x + area.width * 0.5f, area.MaxXEdge()};
    const float ys[3] = {area.y, area.y + area.height * 0.5f, area.MaxYEdge()};
    position = VE::Vector3{xs[a % 3], ys[a / 3], z};
  }
  position.x += e * offset.x;
  position.y += e * offset.y;
  if (Present(pc)) {
    if (VE::Vector3::OperatorNotEqual(cachedTransform->get_localPosition(), position))
      cachedTransform->set_localPosition(position);
  } else {
    const VE::Vector3 world = cam->ScreenToWorldPoint(position);
    if (VE::Vector3::OperatorNotEqual(cachedTransform->get_position(), world)) cachedTransform->set_position(world);
  }
}

// --- pixel-perfect helper ------------------------------------------------------------------------

PlivPixelPerfectHelper* PlivPixelPerfectHelper::get_Instance() {
  if (!Present(s_Instance)) {
    s_Instance = VE::Object::FindObjectOfTypeGeneric<PlivPixelPerfectHelper>();
    if (Present(s_Instance)) s_Instance->Setup();
  }
  return s_Instance;
}

void PlivPixelPerfectHelper::Setup() {
  // A camera on the same object wins over an assigned one, and the main camera is the last resort.
  if (VE::Camera* own = GetComponentGeneric<VE::Camera>(); Present(own))
    camera = own;
  else if (!Present(camera))
    camera = VE::Camera::get_main();
  if (!Present(camera)) return;
  const float ratio = float(referenceHeight) / collectionHeight;
  if (camera->get_orthographic()) {
    depthConstant = ratio * camera->get_orthographicSize() / unitScale;
    depthFactor = 0.0f;
  } else {
    depthFactor = ratio * std::tan(camera->get_fieldOfView() * 0.017453292f * 0.5f) / unitScale;
    // Chosen so that depthFactor * z + depthConstant is zero at the camera's own depth: with a
    // factor of 0.002 and the camera at z = -10 the constant is 0.02, which is also the sum for an
    // object at z = 0.
    depthConstant = -depthFactor * camera->get_transform()->get_position().z;
  }
}

void PlivCamera::StaticCtor() { allCameras = RuntimeApi::New<System::Collections::Generic::List<PlivCamera*>>(); }

}  // namespace Pliv
