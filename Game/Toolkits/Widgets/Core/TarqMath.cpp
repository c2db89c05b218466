#include "Game/Toolkits/Widgets/Core/TarqMath.h"

#include <cmath>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Managed/Engine/Application.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

ManagedString* HexText(uint32_t value, int32_t digits) {
  char text[9];
  for (int32_t i = 0; i < digits; ++i) text[i] = kHexDigits[(value >> (4 * (digits - 1 - i))) & 0xFu];
  text[digits] = '\0';
  return MakeManagedString(text);
}

int32_t ChannelByte(float channel) {
  const int32_t value = VE::Mathf::RoundToInt(channel * 255.0f);
  return value < 0 ? 0 : (value > 255 ? 255 : value);
}

// Edges of a rectangle, set one at a time as the engine's min/max setters do.
VE::Rect FromEdges(float xMin, float yMin, float xMax, float yMax) { return VE::Rect{xMin, yMin, xMax - xMin, yMax - yMin}; }
}  // namespace

int32_t TarqMath::RepeatIndex(int32_t value, int32_t count) {
  if (count < 1) return 0;
  while (value < 0) value += count;
  while (value >= count) value -= count;
  return value;
}

float TarqMath::WrapAngle(float angle) {
  while (angle > 180.0f) angle -= 360.0f;
  while (angle < -180.0f) angle += 360.0f;
  return angle;
}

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

ManagedString* TarqMath::FormatHex8(int32_t value) { return HexText(static_cast<uint32_t>(value) & 0xFFu, 2); }
ManagedString* TarqMath::FormatHex24(int32_t value) { return HexText(static_cast<uint32_t>(value) & 0xFFFFFFu, 6); }
ManagedString* TarqMath::FormatHex32(int32_t value) { return HexText(static_cast<uint32_t>(value), 8); }

int32_t TarqMath::ColorToInt(VE::Color color) {
  const uint32_t packed = (uint32_t(ChannelByte(color.r)) << 24) | (uint32_t(ChannelByte(color.g)) << 16) |
                          (uint32_t(ChannelByte(color.b)) << 8) | uint32_t(ChannelByte(color.a));
  return static_cast<int32_t>(packed);
}

VE::Color TarqMath::IntToColorUnsigned(uint32_t value) {
  constexpr float kInverse = 0.003921569f;
  return VE::Color{float((value >> 24) & 0xFFu) * kInverse, float((value >> 16) & 0xFFu) * kInverse,
                   float((value >> 8) & 0xFFu) * kInverse, float(value & 0xFFu) * kInverse};
}

VE::Color TarqMath::IntToColor(int32_t value) { return IntToColorUnsigned(static_cast<uint32_t>(value)); }

ManagedString* TarqMath::IntToBinaryText(int32_t value, int32_t digits) {
  std::string text;
  for (int32_t i = digits; i >= 1; --i) {
    if (i == 8 || i == 16 || i == 24) text += Texts::kBinaryGroupSeparator;
    text += (i <= 32 && ((static_cast<uint32_t>(value) >> (i - 1)) & 1u)) ? '1' : '0';
  }
  return MakeManagedString(text);
}

VE::Rect TarqMath::PixelsToTexCoords(VE::Rect rect, int32_t width, int32_t height) {
  if (width == 0 || height == 0) return rect;
  const float w = float(width), h = float(height);
  return FromEdges(rect.x / w, 1.0f - (rect.y + rect.height) / h, (rect.x + rect.width) / w, 1.0f - rect.y / h);
}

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

VE::Rect TarqMath::RoundTexCoords(VE::Rect rect, int32_t width, int32_t height) {
  return PixelsToTexCoords(RoundRect(TexCoordsToPixels(rect, width, height, true)), width, height);
}

VE::Vector2 TarqMath::ConstrainRect(VE::Vector2 minRect, VE::Vector2 maxRect, VE::Vector2 minArea, VE::Vector2 maxArea) {
  const VE::Vector2 rectSize{maxRect.x - minRect.x, maxRect.y - minRect.y};
  const VE::Vector2 areaSize{maxArea.x - minArea.x, maxArea.y - minArea.y};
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

int32_t TarqMath::SpringSteps(float deltaTime) { return VE::Mathf::RoundToInt(std::fmin(deltaTime, 1.0f) * 1000.0f); }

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
  if (!(strength >= kLowest)) strength = kLowest;
  if (strength > kHighest) strength = kHighest;
  return 1.0f - strength * 0.001f;
}

VE::Vector3 TarqMath::SpringDampen(VE::Vector3& velocity, float strength, float deltaTime) {
  const float d = SpringDecay(strength);
  const float total = VE::Mathf::Pow(d, float(SpringSteps(deltaTime)));
  const float scale = (total - 1.0f) / VE::Mathf::Log(d);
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

float TarqMath::RotateTowards(float from, float to, float maxAngle) {
  float diff = WrapAngle(to - from);
  if (std::fabs(diff) > maxAngle) diff = maxAngle * (diff >= 0.0f ? 1.0f : -1.0f);
  return from + diff;
}

float TarqMath::DistanceToSegment(VE::Vector2 point, VE::Vector2 start, VE::Vector2 end) {
  const VE::Vector2 ab{end.x - start.x, end.y - start.y};
  const VE::Vector2 ap{point.x - start.x, point.y - start.y};
  const float length = ab.x * ab.x + ab.y * ab.y;
  if (length == 0.0f) return std::sqrt(ap.x * ap.x + ap.y * ap.y);
  const float t = (ap.x * ab.x + ap.y * ab.y) / length;
  if (t < 0.0f) return std::sqrt(ap.x * ap.x + ap.y * ap.y);
  if (t > 1.0f) return VE::Vector2::Distance(point, end);
  const VE::Vector2 on{start.x + t * ab.x, start.y + t * ab.y};
  return VE::Vector2::Distance(point, on);
}

float TarqMath::DistanceToQuad(ManagedArrayOf<VE::Vector2>* screenPoints, VE::Vector2 point) {
  if (!screenPoints) RuntimeApi::RaiseNullReferenceException();
  if (screenPoints->Length() < 4) RuntimeApi::RaiseIndexOutOfRangeException();
  const VE::Vector2* p = screenPoints->Data();
  bool inside = false;
  int32_t j = 4;
  for (int32_t i = 0; i <= 4; ++i) {
    const VE::Vector2 a = p[RepeatIndex(i, 4)], b = p[RepeatIndex(j, 4)];
    if ((a.y > point.y) != (b.y > point.y) && point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    j = i;
  }
  if (inside) return 0.0f;
  float best = -1.0f;
  for (int32_t i = 0; i < 4; ++i) {
    const float d = DistanceToSegment(point, p[i], p[(i + 1) % 4]);
    if (d < best || best < 0.0f) best = d;
  }
  return best;
}

VE::Vector2 TarqMath::PivotOffset(int32_t pivot) {
  if (pivot < 0 || pivot > 8) return VE::Vector2{0.0f, 0.0f};
  const int32_t column = pivot % 3, row = pivot / 3;
  return VE::Vector2{0.5f * float(column), 1.0f - 0.5f * float(row)};
}

int32_t TarqMath::PivotFromOffset(VE::Vector2 offset) {
  const int32_t row = offset.y == 0.0f ? 2 : (offset.y == 1.0f ? 0 : 1);
  const int32_t column = offset.x == 0.0f ? 0 : (offset.x == 1.0f ? 2 : 1);
  return row * 3 + column;
}

int32_t TarqMath::AdjustByDpi(float height) {
  float dpi = VE::Screen::get_dpi();
  if (dpi == 0.0f) {
    const int32_t platform = VE::Application::get_platform();
    dpi = (platform == 8 || platform == 11) ? 160.0f : 96.0f;
  }
  int32_t h = VE::Mathf::RoundToInt(height * (96.0f / dpi));
  if (h & 1) ++h;
  return h;
}

}  // namespace Tarq
