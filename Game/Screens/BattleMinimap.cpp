/*
 * Draws the battle as coloured squares into a pixel array and copies it to a texture shown by the
 * widget. Update follows the widget's size and redraws at a fixed interval; Resize and SetMapping
 * keep the texture, the pixel array and the field-to-pixel scale in step. Redraw takes the units
 * and participants from the battle controller, and Paint plots them with PlotSquare.
 */
#include "Game/Screens/BattleMinimap.h"

#include <algorithm>
#include <cmath>

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Online/GameServerClient.h"
#include "Managed/Engine/Input.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
using System::Collections::Generic::List;
constexpr float kMapHalfWidth = 9.0f;
constexpr float kMapWidth = 18.0f;
constexpr float kOfflineCentre = 0.7f;
}  // namespace

void BattleMinimap::Ctor() {
  redrawInterval = 0.05f;
  unitSquareSize = 2;
  participantSquareSize = 20;
  backgroundColour = VE::Color{0.0f, 0.0f, 0.0f, 0.3f};
  // Blue for the left side and red for the right, as the field's units and nameplates show them
  // (the sheet's side colours).
  leftSideColour = VE::Color{0.1f, 0.3f, 1.0f, 1.0f};
  rightSideColour = VE::Color{1.0f, 0.0f, 0.0f, 1.0f};
  participantColour = VE::Color{1.0f, 1.0f, 1.0f, 1.0f};
}

// The view is centred on 0 only while connected with at least three named players; two names, or
// no connection, give 0.7. Entries without a name are not counted.
float BattleMinimap::CentreY() {
  GameServerClient* client = GameServerClient::GetInstance();
  if (!VE::Present(client) || !client->IsConnected()) return kOfflineCentre;
  BattleSync* sync = BattleSync::GetInstance();
  int32_t named = 0;
  for (int32_t i = 0; sync->players && i < sync->players->get_Count(); ++i)
    if (MatchPlayerEntry* entry = sync->players->get_Item(i); entry && entry->name && entry->name->GetLength() > 0)
      ++named;
  return named >= 3 ? 0.0f : kOfflineCentre;
}

void BattleMinimap::Start() {
  if (!VE::Present(widget)) return;
  Resize(widget->GetWidth(), widget->GetHeight());
}

void BattleMinimap::Update() {
  // The widget's size is followed here: a changed size makes the texture and mapping again.
  if (VE::Present(widget) && (widget->GetWidth() != width || widget->GetHeight() != height))
    Resize(widget->GetWidth(), widget->GetHeight());
  timeAccumulator += VE::Time::get_deltaTime();
  if (timeAccumulator > redrawInterval) {
    Redraw();
    // Subtracting the interval keeps the surplus time. With 0.05 and frames of 0.03 s, the second
    // frame reaches 0.06, redraws and carries 0.01 over. One frame redraws at most once.
    timeAccumulator -= redrawInterval;
  }
}

void BattleMinimap::Resize(int32_t w, int32_t h) {
  // Sizes of zero or less are ignored, because SetMapping divides by the width.
  if (w <= 0 || h <= 0) return;
  // Compared with the size SetMapping stored last, so the texture has to be made before SetMapping
  // overwrites it.
  if (w != width || h != height || !VE::Present(texture)) {
    texture = RuntimeApi::New<VE::Texture2D>(w, h);
    texture->set_wrapMode(VE::TextureWrapMode(1));
    texture->set_filterMode(VE::FilterMode(2));
    if (VE::Present(widget)) widget->set_mainTexture(texture);
  }
  SetMapping(w, h);
}

void BattleMinimap::SetMapping(int32_t w, int32_t h) {
  if (!pixels || w != width || h != height) pixels = ManagedArrayOf<VE::Color>::New(w * h);
  width = w;
  height = h;
  const float c = CentreY();
  pixelSize = kMapWidth / float(w);
  // Half the height in field units, at the same scale as the width, so squares are not stretched.
  // For 180 by 100 pixels a pixel is 0.1 units and m is 5; with a centre of 0.7 the map runs from
  // -4.3 to 5.7.
  const float m = float(h) * kMapWidth * 0.5f / float(w);
  top = m + c;
  bottom = c - m;
  redrawInterval = 0.05f;
}

void BattleMinimap::Redraw() {
  if (!pixels) return;
  if (VE::Present(widget)) widget->set_enabled(true);
  BattleController* controller = BattleController::FindBattleController();
  // Without a controller the map is still painted, with the background alone, so no units of an
  // earlier battle remain.
  if (VE::Present(controller))
    Paint(controller->leftUnits, controller->rightUnits, controller->participants);
  else
    Paint(nullptr, nullptr, nullptr);
  if (VE::Present(texture)) {
    texture->SetPixelsAll(pixels);
    texture->ApplyDefault();
  }
}

void BattleMinimap::Paint(List<BattleUnit*>* left, List<BattleUnit*>* right,
                          ManagedArrayOf<BattleParticipant*>* participants) {
  if (!pixels) return;
  // Later drawing covers earlier: background, left units, right units, then the larger participant
  // squares on top.
  std::fill(pixels->Data(), pixels->Data() + pixels->GetLength(), backgroundColour);
  for (int32_t side = 0; side < 2; ++side) {
    List<BattleUnit*>* units = side == 0 ? left : right;
    const VE::Color colour = side == 0 ? leftSideColour : rightSideColour;
    for (int32_t i = 0; units && i < units->get_Count(); ++i)
      if (BattleUnit* unit = units->get_Item(i)) PlotSquare(unitSquareSize, unit->x, unit->y, colour);
  }
  for (size_t i = 0; participants && i < participants->GetLength(); ++i)
    if (BattleParticipant* p = participants->Data()[i]; p && VE::Present(p->mainUnit))
      PlotSquare(participantSquareSize, p->mainUnit->x, p->mainUnit->y, participantColour);
}

void BattleMinimap::PlotSquare(int32_t size, float x, float y, VE::Color colour) {
  if (size <= 0 || !pixels || pixelSize <= 0.0f) return;
  const float columnAt = std::floor((x + kMapHalfWidth) / pixelSize);
  const float rowAt = std::floor((y - bottom) / pixelSize);
  // A point far outside the map draws nothing (and never overflows the integer range).
  if (!(std::fabs(columnAt) < 1.0e6f) || !(std::fabs(rowAt) < 1.0e6f)) return;
  const int32_t half = int32_t(float(size) * 0.5f);
  // The ends are exclusive and cut to the map, so a square over the edge is drawn in part and one
  // wholly outside leaves the loops empty.
  const int32_t c0 = std::max(int32_t(columnAt) - half, 0), c1 = std::min(int32_t(columnAt) - half + size, width);
  const int32_t r0 = std::max(int32_t(rowAt) - half, 0), r1 = std::min(int32_t(rowAt) - half + size, height);
  VE::Color* data = pixels->Data();
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t c = c0; c < c1; ++c) data[size_t(c + r * width)] = colour;
}

}  // namespace Game
