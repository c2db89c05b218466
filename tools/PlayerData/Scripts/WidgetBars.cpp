/*
 * Creates a screen of bars from code: a slider, a fixed progress bar and a scrolling list with its
 * own scroll bar. Start sets up the camera on its own object, makes one white texture and tints it
 * for the quads, then wires the controls to them. Press and drag events on the rows are forwarded
 * to the scroll view. The log receives slider changes and the list's resting position. The screen,
 * list and bars live in separate panels with depths 0, 1 and 2.
 */
#include "tools/PlayerData/Scripts/WidgetBars.h"

#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {
// Maps 0 to 255 onto 0 to 1 with full alpha, so 60 becomes about 0.235. Values outside that range
// are not clamped here.
VE::Color BarBytes(int r, int g, int b) {
  return VE::Color{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f};
}

// The parent is set without keeping the world position, then x and y are written as local
// coordinates, so they are offsets from the parent.
VE::GameObject* BarChild(VE::Transform* parent, const char* name, float x, float y) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  object->get_transform()->SetParent(parent, false);
  object->get_transform()->set_localPosition(VE::Vector3{x, y, 0.0f});
  return object;
}

/// A tinted w x h texture widget of the shared white texture; with a box collider of its size
/// when `hit` is set.
Tarq::UITexture* BarQuad(VE::Transform* parent, const char* name, VE::Texture* white, float x, float y, int32_t w,
                         int32_t h, int32_t depth, VE::Color tint, bool hit = false) {
  VE::GameObject* object = BarChild(parent, name, x, y);
  auto* widget = object->AddComponentGeneric<Tarq::UITexture>();
  widget->set_mainTexture(white);
  widget->SetDimensions(w, h);
  widget->SetDepth(depth);
  widget->SetColor(tint);
  // The collider is what lets the pointer find a quad, so it goes on the pieces meant to be
  // pressed or dragged and is left off the others.
  if (hit) object->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{float(w), float(h), 1.0f});
  return widget;
}

Tarq::UIPanel* BarPanel(VE::Transform* parent, const char* name, float x, float y, int32_t depth) {
  auto* panel = BarChild(parent, name, x, y)->AddComponentGeneric<Tarq::UIPanel>();
  panel->SetDepth(depth);
  return panel;
}
}  // namespace

void WidgetBars::Start() {
  VE::GameObject* own = get_gameObject();
  // Needs a camera on the same object. The orthographic size is half the view's height, which
  // makes the coordinates below design units.
  own->GetComponentGeneric<VE::Camera>()->set_orthographicSize(kDesignHalfHeight);
  own->AddComponentGeneric<Tarq::UICamera>();
  // White multiplied by a tint gives the tint itself, so this one texture serves every quad. The
  // four pixels fill its 2 x 2 area, and Apply uploads them without building mipmaps.
  auto* white = RuntimeApi::New<VE::Texture2D>(2, 2, VE::TextureFormat::RGBA32, false);
  auto* pixels = ManagedArrayOf<VE::Color32>::New(4);
  for (size_t i = 0; i < 4; ++i) (*pixels)[i] = VE::Color32{255, 255, 255, 255};
  white->SetPixels32(pixels);
  white->set_filterMode(VE::FilterMode::Point);
  white->Apply(false, false);
  VE::Transform* ui = RuntimeApi::New<VE::GameObject>(MakeManagedString("UI"))->get_transform();
  Tarq::UIPanel* screen = BarPanel(ui, "Screen", 0.0f, 0.0f, 0);
  VE::Transform* root = screen->get_transform();

  // The slider: a 300 x 24 track from x -350 to -50 at y 200, its green fill and a thumb.
  VE::GameObject* sliderObject = BarChild(root, "Slider", -200.0f, 200.0f);
  slider = sliderObject->AddComponentGeneric<Tarq::UISlider>();
  slider->background =
      BarQuad(sliderObject->get_transform(), "Track", white, 0, 0, 300, 24, 1, BarBytes(60, 64, 80), true);
  slider->foreground = BarQuad(sliderObject->get_transform(), "Fill", white, 0, 0, 300, 24, 2, BarBytes(80, 200, 120));
  slider->thumb =
      BarQuad(sliderObject->get_transform(), "Thumb", white, 0, 0, 12, 40, 3, BarBytes(240, 240, 240))->get_transform();
  slider->rawValue = 0.5f;
  // The callback is bound to this object and reads the slider member, which is already assigned at
  // this point.
  Tarq::EventDelegate::Add(slider->onChange,
                           MakeDelegate<Tarq::EventDelegate::Callback, &WidgetBars::OnSliderChange>(this));

  // The progress bar at a quarter: 300 x 24 at y 120.
  VE::GameObject* barObject = BarChild(root, "Progress", -200.0f, 120.0f);
  auto* progress = barObject->AddComponentGeneric<Tarq::UIProgressBar>();
  // Built without a collider, unlike the slider's track, because this bar only displays a value.
  progress->background = BarQuad(barObject->get_transform(), "Track", white, 0, 0, 300, 24, 1, BarBytes(60, 64, 80));
  progress->foreground = BarQuad(barObject->get_transform(), "Fill", white, 0, 0, 300, 24, 2, BarBytes(255, 160, 40));
  progress->rawValue = 0.25f;

  // The scroll view: a 300 x 300 window centred at (150, -50) over 12 rows 280 x 40, 50 apart,
  // the first one's top on the window's top; a scroll bar 16 x 300 on its right.
  Tarq::UIPanel* list = BarPanel(ui, "List", 150.0f, -50.0f, 1);
  list->SetClippingMode(Tarq::UIDrawCall::Clipping::SoftRect);
  // The region is given as centre and size in the panel's own space, so the window spans y 150 to
  // -150 there. The zero softness below gives it hard edges.
  list->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 300.0f, 300.0f});
  list->set_softEdge(VE::Vector2{0.0f, 0.0f});
  view = list->get_gameObject()->AddComponentGeneric<Tarq::UIScrollView>();
  view->movement = Tarq::UIScrollView::Movement::Vertical;
  view->smoothDragStart = false;
  view->scrollBarVisibility = Tarq::UIScrollView::ScrollBarVisibility::Always;
  const VE::Color rows[2] = {BarBytes(70, 130, 220), BarBytes(230, 90, 70)};
  for (int32_t i = 0; i < kRows; ++i) {
    // Row centres start at 130 and step down by 50. Row 0 reaches 130 + 20 = 150, the window's
    // top, and row 11 sits at -420 with its bottom at -440. The 12 rows are thus 590 tall in a
    // window of 300, leaving 290 to scroll.
    Tarq::UITexture* row =
        BarQuad(list->get_transform(), "Row", white, 0.0f, 130.0f - 50.0f * float(i), 280, 40, 1, rows[i % 2], true);
    Tarq::UIEventListener* listener = Tarq::UIEventListener::GetOrAdd(row->get_gameObject());
    // A local copy lets the lambdas capture the view pointer itself instead of going through this
    // object.
    Tarq::UIScrollView* target = view;
    listener->onPress = System::MakeCallableDelegate<Tarq::UIEventListener::BoolCallback>(
        [target](VE::GameObject*, bool pressed) { target->Press(pressed); });
    listener->onDrag = System::MakeCallableDelegate<Tarq::UIEventListener::VectorCallback>(
        [target](VE::GameObject*, VE::Vector2) { target->Drag(); });
  }
  // The window's right edge is at 150 + 150 = 300. A 16-wide bar centred on 320 covers 312 to 328,
  // which leaves a gap of 12.
  Tarq::UIPanel* bars = BarPanel(ui, "Bars", 320.0f, -50.0f, 2);
  VE::GameObject* scrollObject = bars->get_gameObject();
  auto* scrollBar = scrollObject->AddComponentGeneric<Tarq::UIScrollBar>();
  scrollBar->fillDirection = Tarq::UIProgressBar::FillDirection::TopToBottom;
  // At the top: the bar's first change report places the list by its value.
  scrollBar->rawValue = 0.0f;
  scrollBar->background =
      BarQuad(scrollObject->get_transform(), "Track", white, 0, 0, 16, 300, 1, BarBytes(60, 64, 80), true);
  scrollBar->foreground =
      BarQuad(scrollObject->get_transform(), "Handle", white, 0, 0, 16, 300, 2, BarBytes(240, 240, 240), true);
  // Attached once the bar has its direction, value, track and handle, so the view is given a
  // finished bar.
  view->verticalScrollBar = scrollBar;
  VE::Transform* moved = list->get_transform();
  // Logs the list panel's local y. The panel starts at -50, so resting one row higher it logs 0.0.
  view->onStoppedMoving = System::MakeCallableDelegate<Tarq::UIScrollView::DragNotification>([moved] {
    VE::Debug::Log(ManagedStrings::FormatValues(MakeManagedString("WidgetBars: the list came to rest at {0:F1}"),
                                                moved->get_localPosition().y));
  });
  VE::Debug::Log(MakeManagedString("WidgetBars: built the bars screen"));
}

// Logs the value to two decimals, so a half reads "WidgetBars: slider 0.50".
void WidgetBars::OnSliderChange() {
  VE::Debug::Log(ManagedStrings::FormatValues(MakeManagedString("WidgetBars: slider {0:F2}"), slider->GetValue()));
}

}  // namespace Battle
