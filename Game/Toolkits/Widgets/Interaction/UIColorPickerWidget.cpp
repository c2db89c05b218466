/*
 * Paints a colour field into a texture and lets the user pick from it by pointer or panning.
 * Sample is the common source of colour: it fills the texture, gives the value at a position and
 * serves the nearest-colour search. Input becomes a position from 0 to 1 on both axes, then the
 * marker is moved, value is updated and the onChange callbacks run. Start must have cached the
 * transform, widget and camera before pointer input can be used.
 */
#include "Game/Toolkits/Widgets/Interaction/UIColorPickerWidget.h"

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Managed/Engine/Camera.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// The field's eight hue keys per channel: red, yellow, green, cyan, blue, magenta, red, grey.
constexpr float kPickerRed[8] = {1, 1, 0, 0, 0, 1, 1, 0.5f};
constexpr float kPickerGreen[8] = {0, 1, 1, 1, 0, 0, 0, 0.5f};
constexpr float kPickerBlue[8] = {0, 0, 0, 1, 1, 1, 0, 0.5f};
VE::AnimationCurve* PickerCurve(const float (&values)[8]) {
  auto* keys = ManagedArrayOf<VE::Keyframe>::New(8);
  for (int32_t i = 0; i < 8; ++i) (*keys)[i] = VE::Keyframe{float(i) / 7.0f, values[i], 0.0f, 0.0f};
  return RuntimeApi::New<VE::AnimationCurve>(keys);
}
float PickerClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
float PickerLerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

VE::Color UIColorPickerWidget::Sample(float x, float y) {
  // The three curves are built together on first use, so testing red covers all of them.
  if (!red) {
    red = PickerCurve(kPickerRed);
    green = PickerCurve(kPickerGreen);
    blue = PickerCurve(kPickerBlue);
  }
  VE::Color c{red->Evaluate(x), green->Evaluate(x), blue->Evaluate(x), 1.0f};
  // The lower half scales the hue down to black, the upper half blends it to white. At x = 2/7 the
  // hue is (0, 1, 0): y = 0.25 gives (0, 0.5, 0), y = 0.5 leaves it as it is and y = 0.75 gives
  // (0.5, 1, 0.5).
  if (y < 0.5f) {
    const float f = y * 2.0f;
    c.r *= f;
    c.g *= f;
    c.b *= f;
  } else {
    const float t = y * 2.0f - 1.0f;
    c.r = PickerLerp(c.r, 1.0f, t);
    c.g = PickerLerp(c.g, 1.0f, t);
    c.b = PickerLerp(c.b, 1.0f, t);
  }
  c.a = 1.0f;
  return c;
}

void UIColorPickerWidget::Start() {
  cachedTransform = get_transform();
  textureWidget = get_gameObject()->GetComponentGeneric<UITexture>();
  eventCamera = UICamera::FindEventCameraForLayer(get_gameObject()->get_layer());
  if (!VE::Present(textureWidget)) return;
  width = textureWidget->GetWidth();
  height = textureWidget->GetHeight();
  auto* colours = ManagedArrayOf<VE::Color>::New(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    const float fy = float(y - 1) / float(height);
    for (int32_t x = 0; x < width; ++x)
      (*colours)[size_t(y) * size_t(width) + size_t(x)] = Sample(float(x - 1) / float(width), fy);
  }
  texture = RuntimeApi::New<VE::Texture2D>(width, height, VE::TextureFormat::RGB24, false);
  texture->SetPixelsAll(colours);
  texture->set_filterMode(VE::FilterMode::Trilinear);
  texture->set_wrapMode(VE::TextureWrapMode::Clamp);
  texture->ApplyDefault();
  textureWidget->set_mainTexture(texture);
  // Places the marker for the initial value, and so also runs onChange once at start.
  SelectColour(value);
}

void UIColorPickerWidget::OnDestroy() {
  // The texture was created in Start and belongs to this widget, so it is released here.
  if (VE::Present(texture)) VE::Object::DestroyWithoutDelay(texture);
  texture = nullptr;
}

void UIColorPickerWidget::OnPress(bool pressed) {
  if (get_enabled() && pressed && UICamera::GetControlScheme() != UICamera::ControlScheme::Controller)
    SampleAtPointer();
}

void UIColorPickerWidget::OnDrag(VE::Vector2 delta) {
  (void)delta;
  if (get_enabled()) SampleAtPointer();
}

void UIColorPickerWidget::OnPan(VE::Vector2 delta) {
  if (!get_enabled()) return;
  SelectPosition(VE::Vector2{PickerClamp01(position.x + delta.x), PickerClamp01(position.y + delta.y)});
}

void UIColorPickerWidget::PlaceAndReport(float z) {
  PlaceMarker(z);
  // value is set before Report, so callbacks read the new colour.
  value = Sample(position.x, position.y);
  Report();
}

void UIColorPickerWidget::PlaceMarker(float z) {
  if (VE::Present(selectionWidget) && VE::Present(textureWidget)) {
    ManagedArrayOf<VE::Vector3>* corners = textureWidget->GetLocalCorners();
    const VE::Vector3 c0 = (*corners)[0];
    const VE::Vector3 c2 = (*corners)[2];
    // Corners 0 and 2 are opposite, so position interpolates between them: 0.25 across -100 to 100
    // gives -50.
    const VE::Vector3 local{PickerLerp(c0.x, c2.x, position.x), PickerLerp(c0.y, c2.y, position.y), z};
    const VE::Vector3 world = cachedTransform->TransformPoint(local);
    VE::Camera* camera = VE::Present(eventCamera) ? eventCamera->GetCachedCamera() : nullptr;
    if (VE::Present(camera))
      TarqMath::OverlayPositionFindingCamera(selectionWidget->get_transform(), world, camera);
    else
      selectionWidget->get_transform()->set_position(world);
  }
}

void UIColorPickerWidget::Report() {
  current = this;
  EventDelegate::ExecuteList(onChange);
  current = nullptr;
}

void UIColorPickerWidget::SampleAtPointer() {
  if (!VE::Present(eventCamera) || !VE::Present(textureWidget)) return;
  const VE::Vector2 screen = UICamera::get_lastEventPosition();
  const VE::Vector3 world = eventCamera->GetCachedCamera()->ScreenToWorldPoint(VE::Vector3{screen.x, screen.y, 0.0f});
  const VE::Vector3 local = cachedTransform->InverseTransformPoint(world);
  ManagedArrayOf<VE::Vector3>* corners = textureWidget->GetLocalCorners();
  const VE::Vector3 c0 = (*corners)[0];
  const VE::Vector3 c2 = (*corners)[2];
  // The reverse of PlaceMarker: local x 50 between corners -100 and 100 gives 0.75. Clamping keeps
  // a drag outside the field on its edge.
  position.x = PickerClamp01((local.x - c0.x) / (c2.x - c0.x));
  position.y = PickerClamp01((local.y - c0.y) / (c2.y - c0.y));
  PlaceAndReport(local.z);
}

void UIColorPickerWidget::SelectPosition(VE::Vector2 at) {
  position = VE::Vector2{PickerClamp01(at.x), PickerClamp01(at.y)};
  PlaceAndReport(0.0f);
}

VE::Vector2 UIColorPickerWidget::SelectColour(VE::Color colour) {
  // Without a texture widget there is no field to search: the colour is stored, and no marker move
  // or callback follows.
  if (!VE::Present(textureWidget)) {
    value = colour;
    return position;
  }
  float best = 3.402823466e+38f;
  for (int32_t y = 0; y < height; ++y) {
    const float fy = float(y - 1) / float(height);
    for (int32_t x = 0; x < width; ++x) {
      // The same coordinates as in Start, so each candidate is a painted texel.
      const float fx = float(x - 1) / float(width);
      const VE::Color s = Sample(fx, fy);
      const float dr = s.r - colour.r, dg = s.g - colour.g, db = s.b - colour.b;
      const float d = dr * dr + dg * dg + db * db;
      // The strict comparison keeps the first of equally near texels; alpha takes no part in the
      // distance.
      if (d < best) {
        best = d;
        position = VE::Vector2{fx, fy};
      }
    }
  }
  PlaceMarker(0.0f);
  value = colour;  // the colour asked for, not the nearest texel's
  Report();
  return position;
}

}  // namespace Tarq
