// Sections: indices, colours, rectangles, springs and pivots; bounds, widgets and screen
// conversions.

#include "Game/Toolkits/Widgets/Core/TarqMath.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Core/UIAnchoredRect.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"

namespace Tarq {
namespace VE = VeltoEngine;

// --- indices, colours, rectangles, springs and pivots --------------------------------------------

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes the highest nibble first: 0x1F with two digits shifts by 4 for '1', then by 0 for 'F'.
// The buffer holds eight digits and the terminator, so digits must not exceed 8.
ManagedString* HexText(uint32_t value, int32_t digits) {
  char text[9];
  for (int32_t i = 0; i < digits; ++i) text[i] = kHexDigits[(value >> (4 * (digits - 1 - i))) & 0xFu];
  text[digits] = '\0';
  return MakeManagedString(text);
}

// Clamping comes after rounding, so a channel above 1 or below 0 cannot spill into its neighbour's
// byte when ColorToInt shifts and joins them.
int32_t ChannelByte(float channel) {
  const int32_t value = VE::Mathf::RoundToInt(channel * 255.0f);
  return value < 0 ? 0 : (value > 255 ? 255 : value);
}

// Edges of a rectangle, set one at a time as the engine's min/max setters do.
VE::Rect FromEdges(float xMin, float yMin, float xMax, float yMax) {
  return VE::Rect{xMin, yMin, xMax - xMin, yMax - yMin};
}
}  // namespace

// Wraps by repeated steps, so -1 with a count of 4 gives 3, and 4 gives 0. A count below 1 must
// leave early, because adding zero would never end the loop.
int32_t TarqMath::RepeatIndex(int32_t value, int32_t count) {
  if (count < 1) return 0;
  while (value < 0) value += count;
  while (value >= count) value -= count;
  return value;
}

// Both 180 and -180 are left as they are; 270 becomes -90.
float TarqMath::WrapAngle(float angle) {
  while (angle > 180.0f) angle -= 360.0f;
  while (angle < -180.0f) angle += 360.0f;
  return angle;
}

// A character that is not a hex digit yields 15, the same as 'F', so callers cannot tell bad input
// from a real F.
int32_t TarqMath::HexDigitValue(char16_t ch) {
  if (ch >= u'0' && ch <= u'9') return ch - u'0';
  if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
  if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
  return 15;
}

char16_t TarqMath::HexDigitChar(int32_t value) {
  if (value < 0) return u'0';
  if (value > 15) return u'F';
  return static_cast<char16_t>(kHexDigits[value]);
}

// The masks drop the higher bits, which keeps negative values within the digit count: -1 gives FF
// here and FFFFFF in the 24-bit form.
ManagedString* TarqMath::FormatHex8(int32_t value) { return HexText(static_cast<uint32_t>(value) & 0xFFu, 2); }
ManagedString* TarqMath::FormatHex24(int32_t value) { return HexText(static_cast<uint32_t>(value) & 0xFFFFFFu, 6); }
ManagedString* TarqMath::FormatHex32(int32_t value) { return HexText(static_cast<uint32_t>(value), 8); }

// Red goes in the top byte and alpha in the lowest. Joining is done unsigned because a strong red
// sets the sign bit: opaque red is 0xFF0000FF, a negative int32_t.
int32_t TarqMath::ColorToInt(VE::Color color) {
  const uint32_t packed = (uint32_t(ChannelByte(color.r)) << 24) | (uint32_t(ChannelByte(color.g)) << 16) |
                          (uint32_t(ChannelByte(color.b)) << 8) | uint32_t(ChannelByte(color.a));
  return static_cast<int32_t>(packed);
}

VE::Color TarqMath::IntToColorUnsigned(uint32_t value) {
  // About 1/255, the reverse of the scaling in ChannelByte, so a byte of 255 comes back as about
  // 1.
  constexpr float kInverse = 0.003921569f;
  return VE::Color{float((value >> 24) & 0xFFu) * kInverse, float((value >> 16) & 0xFFu) * kInverse,
                   float((value >> 8) & 0xFFu) * kInverse, float(value & 0xFFu) * kInverse};
}

VE::Color TarqMath::IntToColor(int32_t value) { return IntToColorUnsigned(static_cast<uint32_t>(value)); }

// Bits run from the highest requested one down to bit 1 at the right. The separator goes in front
// of the 8th, 16th and 24th bit counted from the right, so a text of 16 digits also begins with
// one.
ManagedString* TarqMath::IntToBinaryText(int32_t value, int32_t digits) {
  std::string text;
  for (int32_t i = digits; i >= 1; --i) {
    if (i == 8 || i == 16 || i == 24) text += Texts::kBinaryGroupSeparator;
    // Positions above 32 are written as 0 without shifting, since a shift by the full width of the
    // type is undefined.
    text += (i <= 32 && ((static_cast<uint32_t>(value) >> (i - 1)) & 1u)) ? '1' : '0';
  }
  return MakeManagedString(text);
}

// Pixel rectangles count y from the top and texture coordinates from the bottom, so the y edges
// swap. In a 100 by 100 texture, pixels (0, 0, 50, 25) become x 0 to 0.5 and y 0.75 to 1. A zero
// dimension returns the input unchanged instead of dividing by it.
VE::Rect TarqMath::PixelsToTexCoords(VE::Rect rect, int32_t width, int32_t height) {
  if (width == 0 || height == 0) return rect;
  const float w = float(width), h = float(height);
  return FromEdges(rect.x / w, 1.0f - (rect.y + rect.height) / h, (rect.x + rect.width) / w, 1.0f - rect.y / h);
}

// Reverses PixelsToTexCoords, including the y flip: y 0.75 to 1 in a height of 100 gives 0 to 25.
// Rounding is applied to the edges and not to the size, so two rectangles that share an edge still
// share it afterwards.
VE::Rect TarqMath::TexCoordsToPixels(VE::Rect rect, int32_t width, int32_t height, bool round) {
  const float w = float(width), h = float(height);
  float xMin = rect.x * w, xMax = (rect.x + rect.width) * w;
  float yMin = (1.0f - (rect.y + rect.height)) * h, yMax = (1.0f - rect.y) * h;
  if (round) {
    xMin = VE::Mathf::Round(xMin);
    xMax = VE::Mathf::Round(xMax);
    yMin = VE::Mathf::Round(yMin);
    yMax = VE::Mathf::Round(yMax);
  }
  return FromEdges(xMin, yMin, xMax, yMax);
}

VE::Rect TarqMath::RoundRect(VE::Rect rect) {
  const float xMin = VE::Mathf::Round(rect.x), yMin = VE::Mathf::Round(rect.y);
  const float xMax = VE::Mathf::Round(rect.x + rect.width), yMax = VE::Mathf::Round(rect.y + rect.height);
  return FromEdges(xMin, yMin, xMax, yMax);
}

// Snaps to whole pixels by going through pixel space and back, so the result depends on the
// texture size passed in.
VE::Rect TarqMath::RoundTexCoords(VE::Rect rect, int32_t width, int32_t height) {
  return PixelsToTexCoords(RoundRect(TexCoordsToPixels(rect, width, height, true)), width, height);
}

// Returns the offset to add to the rectangle, not its new position. On an axis where the rectangle
// fits, the offset brings it inside the area.
VE::Vector2 TarqMath::ConstrainRect(VE::Vector2 minRect, VE::Vector2 maxRect, VE::Vector2 minArea,
                                    VE::Vector2 maxArea) {
  const VE::Vector2 rectSize{maxRect.x - minRect.x, maxRect.y - minRect.y};
  const VE::Vector2 areaSize{maxArea.x - minArea.x, maxArea.y - minArea.y};
  // A rectangle too big for the area must cover it instead, so the area grows by the excess on
  // both sides. A rectangle from 10 to 130 in an area from 0 to 100 has an excess of 20; the area
  // becomes -20 to 120, the offset is -10, and the result, 0 to 120, covers the area.
  if (rectSize.x > areaSize.x) {
    const float diff = rectSize.x - areaSize.x;
    minArea.x -= diff;
    maxArea.x += diff;
  }
  if (rectSize.y > areaSize.y) {
    const float diff = rectSize.y - areaSize.y;
    minArea.y -= diff;
    maxArea.y += diff;
  }
  VE::Vector2 offset{0.0f, 0.0f};
  if (minRect.x < minArea.x) offset.x += minArea.x - minRect.x;
  if (maxRect.x > maxArea.x) offset.x -= maxRect.x - maxArea.x;
  if (minRect.y < minArea.y) offset.y += minArea.y - minRect.y;
  if (maxRect.y > maxArea.y) offset.y -= maxRect.y - maxArea.y;
  return offset;
}

// One step stands for one millisecond. Capping the time at one second limits the spring loops to
// 1000 steps after a long frame.
int32_t TarqMath::SpringSteps(float deltaTime) { return VE::Mathf::RoundToInt(std::fmin(deltaTime, 1.0f) * 1000.0f); }

// Gives the share of the distance covered after all steps, equal to 1 - (1 - t)^steps. A strength
// of 10 over 0.1 seconds is 100 steps of 0.01, about 0.634. The vector and rotation versions find
// this share once and interpolate a single time.
float TarqMath::SpringLerpFactor(float strength, float deltaTime) {
  const int32_t steps = SpringSteps(deltaTime);
  const float t = strength * 0.001f;
  float factor = 0.0f;
  for (int32_t i = 0; i < steps; ++i) factor = VE::Mathf::Lerp(factor, 1.0f, t);
  return factor;
}

float TarqMath::SpringLerp(float from, float to, float strength, float deltaTime) {
  const int32_t steps = SpringSteps(deltaTime);
  const float t = strength * 0.001f;
  // Each step closes the same share of the distance still left, so the motion slows near the
  // target and depends on elapsed milliseconds, not on the number of frames.
  for (int32_t i = 0; i < steps; ++i) from = VE::Mathf::Lerp(from, to, t);
  return from;
}

VE::Vector2 TarqMath::SpringLerp2(VE::Vector2 from, VE::Vector2 to, float strength, float deltaTime) {
  return VE::Vector2::Lerp(from, to, SpringLerpFactor(strength, deltaTime));
}

VE::Vector3 TarqMath::SpringLerp3(VE::Vector3 from, VE::Vector3 to, float strength, float deltaTime) {
  return VE::Vector3::Lerp(from, to, SpringLerpFactor(strength, deltaTime));
}

VE::Quaternion TarqMath::SpringLerpRotation(VE::Quaternion from, VE::Quaternion to, float strength, float deltaTime) {
  return VE::Quaternion::Slerp(from, to, SpringLerpFactor(strength, deltaTime));
}

float TarqMath::SpringDecay(float strength) {
  // Outside (0, 1000) the decay is 1 (no motion, a division by ln 1 = 0) or not positive (no
  // logarithm): both would turn the velocity into NaN.
  constexpr float kLowest = 0.001f, kHighest = 999.999f;
  // The test is negated so that NaN, which fails every comparison, also ends up at the lowest
  // strength.
  if (!(strength >= kLowest)) strength = kLowest;
  if (strength > kHighest) strength = kHighest;
  return 1.0f - strength * 0.001f;
}

// Returns the movement for this time span and leaves the slowed velocity in the argument, so the
// caller must keep that variable from one call to the next.
VE::Vector3 TarqMath::SpringDampen(VE::Vector3& velocity, float strength, float deltaTime) {
  const float d = SpringDecay(strength);
  const float total = VE::Mathf::Pow(d, float(SpringSteps(deltaTime)));
  // Velocity shrinks by the factor d each millisecond; the integral of that decay over n steps is
  // (d^n - 1) / ln d. With a time of 0 the total is 1 and the scale 0, so nothing moves and the
  // velocity stays.
  const float scale = (total - 1.0f) / VE::Mathf::Log(d);
  // The movement must be taken from the old velocity, before the next statement overwrites it.
  const VE::Vector3 moved{velocity.x * scale, velocity.y * scale, velocity.z * scale};
  velocity = VE::Vector3{velocity.x * total, velocity.y * total, velocity.z * total};
  return VE::Vector3{moved.x * 0.06f, moved.y * 0.06f, moved.z * 0.06f};
}

VE::Vector2 TarqMath::SpringDampen2(VE::Vector2& velocity, float strength, float deltaTime) {
  VE::Vector3 velocity3{velocity.x, velocity.y, 0.0f};
  const VE::Vector3 moved = SpringDampen(velocity3, strength, deltaTime);
  velocity = VE::Vector2{velocity3.x, velocity3.y};
  return VE::Vector2{moved.x, moved.y};
}

// Turns the short way round by at most maxAngle. From 170 to -170 the difference wraps from -340
// to 20, so a limit of 5 gives 175. The result is not wrapped: a limit of 30 gives 190, not -170.
float TarqMath::RotateTowards(float from, float to, float maxAngle) {
  float diff = WrapAngle(to - from);
  if (std::fabs(diff) > maxAngle) diff = maxAngle * (diff >= 0.0f ? 1.0f : -1.0f);
  return from + diff;
}

float TarqMath::DistanceToSegment(VE::Vector2 point, VE::Vector2 start, VE::Vector2 end) {
  const VE::Vector2 ab{end.x - start.x, end.y - start.y};
  const VE::Vector2 ap{point.x - start.x, point.y - start.y};
  // This is the squared length, which makes t run from 0 at the start to 1 at the end. Zero means
  // both ends coincide, and the distance to that single point is returned before the division.
  const float length = ab.x * ab.x + ab.y * ab.y;
  if (length == 0.0f) return std::sqrt(ap.x * ap.x + ap.y * ap.y);
  const float t = (ap.x * ab.x + ap.y * ab.y) / length;
  if (t < 0.0f) return std::sqrt(ap.x * ap.x + ap.y * ap.y);
  if (t > 1.0f) return VE::Vector2::Distance(point, end);
  const VE::Vector2 on{start.x + t * ab.x, start.y + t * ab.y};
  return VE::Vector2::Distance(point, on);
}

// Returns 0 for a point inside and otherwise the distance to the nearest side. The first four
// points must follow the outline in order, since neighbours in the array are taken as sides.
float TarqMath::DistanceToQuad(ManagedArrayOf<VE::Vector2>* screenPoints, VE::Vector2 point) {
  if (!screenPoints) RuntimeApi::RaiseNullReferenceException();
  if (screenPoints->Length() < 4) RuntimeApi::RaiseIndexOutOfRangeException();
  const VE::Vector2* p = screenPoints->Data();
  bool inside = false;
  int32_t j = 4;
  // An even-odd test: each side crossed to the right of the point flips the flag. The first pass
  // compares corner 0 with itself and changes nothing, and the pass with i = 4 closes the outline
  // from corner 3 to corner 0. Sides that do not straddle point.y are rejected first, so the
  // division never sees equal heights.
  for (int32_t i = 0; i <= 4; ++i) {
    const VE::Vector2 a = p[RepeatIndex(i, 4)], b = p[RepeatIndex(j, 4)];
    if ((a.y > point.y) != (b.y > point.y) && point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y))
      inside = !inside;
    j = i;
  }
  if (inside) return 0.0f;
  // Distances are not negative, so -1 marks that no side has been measured yet.
  float best = -1.0f;
  for (int32_t i = 0; i < 4; ++i) {
    const float d = DistanceToSegment(point, p[i], p[(i + 1) % 4]);
    if (d < best || best < 0.0f) best = d;
  }
  return best;
}

// Pivots are numbered row by row from the top left, while the offset counts y upwards: 0 gives (0,
// 1), 4 gives (0.5, 0.5) and 8 gives (1, 0). Values out of range give (0, 0), the same as pivot 6.
VE::Vector2 TarqMath::PivotOffset(int32_t pivot) {
  if (pivot < 0 || pivot > 8) return VE::Vector2{0.0f, 0.0f};
  const int32_t column = pivot % 3, row = pivot / 3;
  return VE::Vector2{0.5f * float(column), 1.0f - 0.5f * float(row)};
}

// Reverses PivotOffset by exact comparison. A component that is neither 0 nor 1 counts as the
// middle, so (0.3, 1) gives pivot 1.
int32_t TarqMath::PivotFromOffset(VE::Vector2 offset) {
  const int32_t row = offset.y == 0.0f ? 2 : (offset.y == 1.0f ? 0 : 1);
  const int32_t column = offset.x == 0.0f ? 0 : (offset.x == 1.0f ? 2 : 1);
  return row * 3 + column;
}

int32_t TarqMath::AdjustByDpi(float height) {
  float dpi = VE::Screen::get_dpi();
  // A dpi of 0 would divide by zero below, so a fallback chosen by platform takes its place.
  if (dpi == 0.0f) {
    const int32_t platform = VE::Application::get_platform();
    dpi = (platform == 8 || platform == 11) ? 160.0f : 96.0f;
  }
  int32_t h = VE::Mathf::RoundToInt(height * (96.0f / dpi));
  // Odd results go up to the next even number: a height of 30 at 192 dpi scales to 15 and returns
  // 16.
  if (h & 1) ++h;
  return h;
}

}  // namespace Tarq

// --- bounds, widgets and screen conversions ------------------------------------------------------

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// The folding loops start with min at this limit and max at its negative, so the first corner
// replaces both.
constexpr float kBoundsLimit = 3.4028235e38f;

// Applies the upper three rows including translation. The bottom row is ignored, so there is no
// perspective divide.
VE::Vector3 MatrixPoint(const VE::Matrix4x4& m, VE::Vector3 p) {
  return VE::Vector3{((m.m00 * p.x + m.m01 * p.y) + m.m02 * p.z) + m.m03,
                     ((m.m10 * p.x + m.m11 * p.y) + m.m12 * p.z) + m.m13,
                     ((m.m20 * p.x + m.m21 * p.y) + m.m22 * p.z) + m.m23};
}

void FoldCorner(VE::Vector3 p, VE::Vector3& min, VE::Vector3& max) {
  min = VE::Vector3::Min(min, p);
  max = VE::Vector3::Max(max, p);
}

// Starts as an empty box at min and is then stretched to max.
VE::Bounds BoxFromCorners(VE::Vector3 min, VE::Vector3 max) {
  VE::Bounds b{min, VE::Vector3{0.0f, 0.0f, 0.0f}};
  b.GrowToPoint(max);
  return b;
}

// A missing required argument raises NullReferenceException, as a call on it would.
void RequireOperand(const void* argument) {
  if (!argument) RuntimeApi::RaiseNullReferenceException();
}

// Rounds down to an even number, for negative values as well: 5 gives 4 and -3 gives -4.
int32_t ClearLowBit(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) & ~1u); }
VE::Vector3 Turned(VE::Quaternion q, float x, float y) {
  return VE::Quaternion::RotateVector(q, VE::Vector3{x, y, 0.0f});
}
VE::Vector3 Sum2(VE::Vector3 a, VE::Vector3 b) { return VE::Vector3{a.x + b.x, a.y + b.y, 0.0f}; }
VE::Vector3 Half2(VE::Vector3 a) { return VE::Vector3{a.x * 0.5f, a.y * 0.5f, 0.0f}; }

// May return null after logging the warning; both callers then hand back the screen position
// unconverted.
VE::Camera* CameraForLayerOrWarn(int32_t layer) {
  VE::Camera* camera = TarqTools::FindCameraRenderingLayer(layer);
  if (!camera) VE::Debug::LogWarning(MakeManagedString(std::string(Texts::kNoCameraForLayer) + std::to_string(layer)));
  return camera;
}
}  // namespace

// Projects the first four corners to the screen, drops their depth and leaves the test to
// DistanceToQuad, so the point must be in screen pixels.
float TarqMath::DistanceToQuadWorld(ManagedArrayOf<VE::Vector3>* worldPoints, VE::Vector2 point, VE::Camera* camera) {
  RequireOperand(camera);
  if (!worldPoints) RuntimeApi::RaiseNullReferenceException();
  if (worldPoints->Length() < 4) RuntimeApi::RaiseIndexOutOfRangeException();
  auto* screen = ManagedArrayOf<VE::Vector2>::New(4);
  for (size_t i = 0; i < 4; ++i) {
    const VE::Vector3 p = camera->WorldToScreenPoint((*worldPoints)[i]);
    (*screen)[i] = VE::Vector2{p.x, p.y};
  }
  return DistanceToQuad(screen, point);
}

VE::Bounds TarqMath::CalculateAbsoluteBounds(VE::Transform* trans) {
  if (!VE::Present(trans)) return VE::Bounds{VE::Vector3{0.0f, 0.0f, 0.0f}, VE::Vector3{0.0f, 0.0f, 0.0f}};
  ManagedArrayOf<UIWidget*>* widgets = trans->get_gameObject()->GetComponentsInChildrenGeneric<UIWidget>(false);
  // Without widgets the result is an empty box at the transform's own position, not at the origin.
  if (!widgets || widgets->Length() == 0) return VE::Bounds{trans->get_position(), VE::Vector3{0.0f, 0.0f, 0.0f}};
  VE::Vector3 min{kBoundsLimit, kBoundsLimit, kBoundsLimit}, max{-kBoundsLimit, -kBoundsLimit, -kBoundsLimit};
  for (int32_t i = 0; i < widgets->Length(); ++i) {
    UIWidget* widget = (*widgets)[size_t(i)];
    if (!widget->get_enabled()) continue;
    ManagedArrayOf<VE::Vector3>* corners = widget->GetWorldCorners();
    for (size_t k = 0; k < 4; ++k) FoldCorner((*corners)[k], min, max);
  }
  return BoxFromCorners(min, max);
}

// Bounds are expressed in relativeTo's local space. The matrix is read once and used for the whole
// walk below content.
VE::Bounds TarqMath::CalculateRelativeBoundsFull(VE::Transform* relativeTo, VE::Transform* content,
                                                 bool considerInactive, bool considerChildren) {
  const VE::Bounds zero{VE::Vector3{0.0f, 0.0f, 0.0f}, VE::Vector3{0.0f, 0.0f, 0.0f}};
  if (!VE::Present(relativeTo) || !VE::Present(content)) return zero;
  const VE::Matrix4x4 matrix = relativeTo->get_worldToLocalMatrix();
  VE::Vector3 min{kBoundsLimit, kBoundsLimit, kBoundsLimit}, max{-kBoundsLimit, -kBoundsLimit, -kBoundsLimit};
  bool found = false;
  AccumulateBounds(content, considerInactive, true, matrix, min, max, found, considerChildren);
  // If no corner was folded, min and max still hold their inverted start values and must not be
  // made into a box.
  return found ? BoxFromCorners(min, max) : zero;
}

void TarqMath::AccumulateBounds(VE::Transform* node, bool considerInactive, bool isRoot, const VE::Matrix4x4& matrix,
                                VE::Vector3& min, VE::Vector3& max, bool& found, bool considerChildren) {
  if (!VE::Present(node)) return;
  // An inactive object drops its whole subtree, not just itself.
  if (!considerInactive && !TarqTools::GetActive(node->get_gameObject())) return;
  // A disabled panel ends the walk; a clipping one gives its corners and hides its children.
  if (!isRoot) {
    if (UIPanel* panel = node->get_gameObject()->GetComponentGeneric<UIPanel>(); VE::Present(panel)) {
      if (!panel->get_enabled()) return;
      if (panel->GetClippingMode() != UIDrawCall::Clipping::None) {
        ManagedArrayOf<VE::Vector3>* corners = panel->GetWorldCorners();
        for (size_t k = 0; k < 4; ++k) FoldCorner(MatrixPoint(matrix, (*corners)[k]), min, max);
        found = true;
        return;
      }
    }
  }
  UIWidget* widget = node->get_gameObject()->GetComponentGeneric<UIWidget>();
  if (VE::Present(widget) && widget->get_enabled()) {
    ManagedArrayOf<VE::Vector3>* corners = widget->GetWorldCorners();
    for (size_t k = 0; k < 4; ++k) FoldCorner(MatrixPoint(matrix, (*corners)[k]), min, max);
    found = true;
    // considerChildren matters for the root alone, as the recursion passes true. Even there it
    // stops the walk just when the root has an enabled widget; otherwise the children are still
    // measured.
    if (!considerChildren) return;
  }
  for (int32_t i = 0; i < node->get_childCount(); ++i)
    AccumulateBounds(node->GetChild(i), considerInactive, false, matrix, min, max, found, true);
}

void TarqMath::MoveRect(UIAnchoredRect* rect, float x, float y) {
  RequireOperand(rect);
  // Rounds to whole units with halves going up: 2.5 gives 3 and -1.5 gives -1. Position and
  // anchors must shift by the same whole amount.
  const int32_t ix = VE::Mathf::FloorToInt(x + 0.5f), iy = VE::Mathf::FloorToInt(y + 0.5f);
  VE::Transform* t = rect->GetCachedTransform();
  const VE::Vector3 p = t->get_localPosition();
  t->set_localPosition(VE::Vector3{p.x + float(ix), p.y + float(iy), p.z});
  bool shifted = false;
  // Anchored edges take the same shift as the position, so that the anchors agree with the new
  // place when they are refreshed at the end.
  if (UIAnchoredRect::HasTarget(rect->leftAnchor)) {
    rect->leftAnchor->absolute += ix;
    shifted = true;
  }
  if (UIAnchoredRect::HasTarget(rect->rightAnchor)) {
    rect->rightAnchor->absolute += ix;
    shifted = true;
  }
  if (UIAnchoredRect::HasTarget(rect->bottomAnchor)) {
    rect->bottomAnchor->absolute += iy;
    shifted = true;
  }
  if (UIAnchoredRect::HasTarget(rect->topAnchor)) {
    rect->topAnchor->absolute += iy;
    shifted = true;
  }
  if (shifted) rect->RefreshAnchors();
}

void TarqMath::MoveWidget(UIWidget* w, float x, float y) { MoveRect(w, x, y); }

// The four edge values are movements along the widget's own axes, positive to the right and up.
// They give a pivot shift and a new size; the size is clamped, the position corrected for what the
// clamp changed, and the anchors are updated last from the final values.
void TarqMath::ResizeWidgetFull(UIWidget* w, int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight,
                                float left, float bottom, float right, float top) {
  RequireOperand(w);
  const VE::Vector2 po = w->GetPivotOffset();
  VE::Transform* t = w->GetCachedTransform();
  const VE::Quaternion rot = t->get_localRotation();
  int32_t l = VE::Mathf::FloorToInt(left + 0.5f), b = VE::Mathf::FloorToInt(bottom + 0.5f);
  int32_t r = VE::Mathf::FloorToInt(right + 0.5f), tp = VE::Mathf::FloorToInt(top + 0.5f);
  // With a centred pivot and one side fixed, the centre moves by half the edge movement. Making
  // that even keeps the centre on whole units: a right edge moved by 5 is cut to 4 and shifts the
  // centre by 2.
  if (po.x == 0.5f && (l == 0 || r == 0)) {
    l = ClearLowBit(l);
    r = ClearLowBit(r);
  }
  if (po.y == 0.5f && (b == 0 || tp == 0)) {
    b = ClearLowBit(b);
    tp = ClearLowBit(tp);
  }
  const VE::Vector3 L = Turned(rot, float(l), 0), R = Turned(rot, float(r), 0);
  const VE::Vector3 T = Turned(rot, 0, float(tp)), B = Turned(rot, 0, float(b));
  VE::Vector3 offset{0, 0, 0};
  // The pivot follows the edges it lies on, and between two opposite edges it moves by their
  // average. With a centred pivot and only the right edge moved by 4, the offset is (2, 0) before
  // rotation. Pivots other than the nine standard ones keep a zero offset.
  if (po.x == 0.0f && po.y == 1.0f)
    offset = Turned(rot, float(l), float(tp));
  else if (po.x == 1.0f && po.y == 0.0f)
    offset = Turned(rot, float(r), float(b));
  else if (po.x == 0.0f && po.y == 0.0f)
    offset = Turned(rot, float(l), float(b));
  else if (po.x == 1.0f && po.y == 1.0f)
    offset = Turned(rot, float(r), float(tp));
  else if (po.x == 0.0f && po.y == 0.5f)
    offset = Sum2(L, Half2(Sum2(T, B)));
  else if (po.x == 1.0f && po.y == 0.5f)
    offset = Sum2(R, Half2(Sum2(T, B)));
  else if (po.x == 0.5f && po.y == 1.0f)
    offset = Sum2(Half2(Sum2(L, R)), T);
  else if (po.x == 0.5f && po.y == 0.0f)
    offset = Sum2(Half2(Sum2(L, R)), B);
  else if (po.x == 0.5f && po.y == 0.5f)
    offset = Half2(Sum2(Sum2(L, R), Sum2(T, B)));
  // The larger of the caller's and the widget's own minimum applies. It is tested before the
  // maximum, so it wins if the two conflict.
  const int32_t minW = std::max(minWidth, w->get_minWidth()), minH = std::max(minHeight, w->get_minHeight());
  int32_t width = w->width + r - l, height = w->height + tp - b;
  VE::Vector3 adjust{0, 0, 0};
  const int32_t clampedW = width < minW ? minW : (width > maxWidth ? maxWidth : width);
  // Clamping must not push the fixed edge away. Take a width of 100, a left pivot and the left
  // edge moved by 90: the width of 10 is raised to a minimum of 20, diff is 10, and the pivot
  // shift goes from 90 back to 80, so the right edge stays at 100.
  if (clampedW != width) {
    const float diff = float(clampedW - width);
    if (l != 0)
      adjust.x -= VE::Mathf::Lerp(diff, 0.0f, po.x);
    else
      adjust.x += VE::Mathf::Lerp(0.0f, diff, po.x);
    width = clampedW;
  }
  const int32_t clampedH = height < minH ? minH : (height > maxHeight ? maxHeight : height);
  if (clampedH != height) {
    const float diff = float(clampedH - height);
    if (b != 0)
      adjust.y -= VE::Mathf::Lerp(diff, 0.0f, po.y);
    else
      adjust.y += VE::Mathf::Lerp(0.0f, diff, po.y);
    height = clampedH;
  }
  // A centred pivot needs an even size, or the edges would fall on half units.
  if (po.x == 0.5f) width = ClearLowBit(width);
  if (po.y == 0.5f) height = ClearLowBit(height);
  const VE::Vector3 position = t->get_localPosition();
  // The correction is in the widget's axes, so it needs the same rotation as the offset before
  // being added to the local position.
  const VE::Vector3 adjusted = Turned(rot, adjust.x, adjust.y);
  const VE::Vector3 placed{position.x + offset.x + adjusted.x, position.y + offset.y + adjusted.y, position.z};
  t->set_localPosition(placed);
  w->SetDimensions(width, height);
  if (!w->IsAnchored()) return;
  VE::Transform* parent = t->get_parent();
  // The lower left corner, found by stepping back from the pivot: a position of 30 with a centred
  // pivot and a width of 100 gives -20. Each anchor with a target then receives the coordinate of
  // its own edge.
  const float x0 = placed.x - po.x * float(width), y0 = placed.y - po.y * float(height);
  if (UIAnchoredRect::HasTarget(w->leftAnchor)) w->leftAnchor->RebaseHorizontal(parent, x0);
  if (UIAnchoredRect::HasTarget(w->rightAnchor)) w->rightAnchor->RebaseHorizontal(parent, x0 + float(width));
  if (UIAnchoredRect::HasTarget(w->bottomAnchor)) w->bottomAnchor->RebaseVertical(parent, y0);
  if (UIAnchoredRect::HasTarget(w->topAnchor)) w->topAnchor->RebaseVertical(parent, y0 + float(height));
}

// Handles use the numbering of PivotOffset, so 0 drags the top left corner and 8 the bottom right.
// Numbers outside 0 to 8 change nothing.
void TarqMath::ResizeWidgetByHandle(UIWidget* w, int32_t handle, VE::Vector2 delta, int32_t minWidth, int32_t minHeight,
                                    int32_t maxWidth, int32_t maxHeight) {
  RequireOperand(w);
  // For the centre handle, delta is the wanted size and not a movement. Half the difference goes
  // to each side: 110 asked of a width of 100 moves the left edge by -5 and the right by 5.
  if (handle == 4) {
    const int32_t dx = VE::Mathf::RoundToInt(delta.x - float(w->width)),
                  dy = VE::Mathf::RoundToInt(delta.y - float(w->height));
    // A difference of 1 halves to 0 and would move no edge. A difference of -1 shifts to -1, so it
    // is not skipped.
    if ((dx == 0 || dx == 1) && (dy == 0 || dy == 1)) return;
    ResizeWidgetFull(w, minWidth, minHeight, 100000, 100000, float(-(dx >> 1)), float(-(dy >> 1)), float(dx >> 1),
                     float(dy >> 1));
    return;
  }
  // The drag arrives in the parent's axes while ResizeWidgetFull expects the widget's own, hence
  // the inverse rotation.
  const VE::Quaternion inverse = VE::Quaternion::Inverse(w->GetCachedTransform()->get_localRotation());
  const VE::Vector3 d = VE::Quaternion::RotateVector(inverse, VE::Vector3{delta.x, delta.y, 0.0f});
  float l = 0, b = 0, r = 0, t = 0;
  switch (handle) {
    case 0:
      l = d.x;
      t = d.y;
      break;
    case 1: t = d.y; break;
    case 2:
      r = d.x;
      t = d.y;
      break;
    case 3: l = d.x; break;
    case 5: r = d.x; break;
    case 6:
      l = d.x;
      b = d.y;
      break;
    case 7: b = d.y; break;
    case 8:
      b = d.y;
      r = d.x;
      break;
    default: return;
  }
  ResizeWidgetFull(w, minWidth, minHeight, maxWidth, maxHeight, l, b, r, t);
}

VE::Vector2 TarqMath::ScreenToLocal(VE::Vector2 pos, VE::Transform* trans) {
  RequireOperand(trans);
  VE::Camera* camera = CameraForLayerOrWarn(trans->get_gameObject()->get_layer());
  if (!camera) return pos;
  const VE::Vector3 world = camera->ScreenToWorldPoint(VE::Vector3{pos.x, pos.y, 0.0f});
  const VE::Vector3 local = trans->InverseTransformPoint(world);
  return VE::Vector2{local.x, local.y};
}

VE::Vector2 TarqMath::ScreenToParentLocal(VE::Vector2 pos, VE::Transform* trans) {
  RequireOperand(trans);
  const int32_t layer = trans->get_gameObject()->get_layer();
  // The parent's space is the one localPosition uses; an object without a parent falls back to its
  // own space.
  VE::Transform* space = VE::Present(trans->get_parent()) ? trans->get_parent() : trans;
  VE::Camera* camera = CameraForLayerOrWarn(layer);
  if (!camera) return pos;
  const VE::Vector3 world = camera->ScreenToWorldPoint(VE::Vector3{pos.x, pos.y, 0.0f});
  const VE::Vector3 local = space->InverseTransformPoint(world);
  return VE::Vector2{local.x, local.y};
}

// Viewport coordinates link the two cameras: the point lands where uiCam shows it at the same
// relative place as worldCam. The result is in the space of relativeTo's parent, so it suits
// relativeTo's localPosition; without a parent it stays in world space.
VE::Vector3 TarqMath::WorldToLocalPoint(VE::Vector3 worldPos, VE::Camera* worldCam, VE::Camera* uiCam,
                                        VE::Transform* relativeTo) {
  RequireOperand(worldCam);
  RequireOperand(uiCam);
  const VE::Vector3 wp = uiCam->ViewportToWorldPoint(worldCam->WorldToViewportPoint(worldPos));
  if (!VE::Present(relativeTo) || !VE::Present(relativeTo->get_parent())) return wp;
  return relativeTo->get_parent()->InverseTransformPoint(wp);
}

void TarqMath::OverlayPosition(VE::Transform* trans, VE::Vector3 worldPos, VE::Camera* worldCam, VE::Camera* uiCam) {
  RequireOperand(trans);
  RequireOperand(worldCam);
  RequireOperand(uiCam);
  const VE::Vector3 wp = uiCam->ViewportToWorldPoint(worldCam->WorldToViewportPoint(worldPos));
  VE::Transform* parent = trans->get_parent();
  // For an object without a parent, local and world position are the same, so the world point can
  // be assigned directly.
  trans->set_localPosition(VE::Present(parent) ? parent->InverseTransformPoint(wp) : wp);
}

// Does nothing if no camera renders the object's layer. worldCam is checked in OverlayPosition, so
// a null one raises only after a UI camera was found.
void TarqMath::OverlayPositionFindingCamera(VE::Transform* trans, VE::Vector3 worldPos, VE::Camera* worldCam) {
  RequireOperand(trans);
  VE::Camera* uiCam = TarqTools::FindCameraRenderingLayer(trans->get_gameObject()->get_layer());
  if (VE::Present(uiCam)) OverlayPosition(trans, worldPos, worldCam, uiCam);
}

// Each camera is looked up by its own object's layer, and the object stays where it is unless both
// are found.
void TarqMath::OverlayPositionOfTarget(VE::Transform* trans, VE::Transform* target) {
  RequireOperand(trans);
  RequireOperand(target);
  VE::Camera* uiCam = TarqTools::FindCameraRenderingLayer(trans->get_gameObject()->get_layer());
  VE::Camera* worldCam = TarqTools::FindCameraRenderingLayer(target->get_gameObject()->get_layer());
  if (VE::Present(uiCam) && VE::Present(worldCam)) OverlayPosition(trans, target->get_position(), worldCam, uiCam);
}

}  // namespace Tarq
