#pragma once
// A small reference rasteriser for checking golden frames against what their scenes' numbers
// say, independently of the engine: axis-aligned quads of flat or corner vertex colours and
// point-sampled sprites, seen by an orthographic camera and blended with premultiplied alpha
// (one, one minus source alpha) over the camera's clear colour. Pixels it cannot call exactly
// (centres within a pixel of a shape's edge or of a texel boundary, or under two shapes whose
// order the scene leaves open) are marked unsure and skipped by the comparison.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

namespace reference {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};

/// A colour of 8-bit channels as the device reads it (byte / 255).
inline Color Bytes(int r, int g, int b, int a = 255) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
inline Color Times(const Color& x, const Color& y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }

/// World rectangle (x and y ranges).
struct Rect {
  float minX, minY, maxX, maxY;
};
/// The rectangle of half size `half` around (x, y).
inline Rect Around(float x, float y, float halfX, float halfY) { return {x - halfX, y - halfY, x + halfX, y + halfY}; }

/// An orthographic camera at (x, y) looking down +z, `size` world units from the centre to the
/// top edge, over a view of width x height pixels (rows counted from the top).
struct OrthoView {
  int width, height;
  float size = 1.0f;
  float x = 0.0f, y = 0.0f;
  float PixelsPerUnit() const { return float(height) * 0.5f / size; }
  float Column(float worldX) const { return float(width) * 0.5f + (worldX - x) * PixelsPerUnit(); }
  float Row(float worldY) const { return float(height) * 0.5f - (worldY - y) * PixelsPerUnit(); }
  float WorldX(float column) const { return x + (column - float(width) * 0.5f) / PixelsPerUnit(); }
  float WorldY(float row) const { return y + (float(height) * 0.5f - row) / PixelsPerUnit(); }
};

/// How a shape's colour meets what is drawn: replaced, premultiplied (one, one minus source
/// alpha, the sprite and toolkit shaders multiplying colour by alpha first), alpha blended
/// (source alpha, one minus source alpha) or added (one, one).
enum class Blend { kReplace, kPremultiplied, kAlpha, kAdd };

class Frame {
 public:
  Frame(const OrthoView& view, const Color& clear)
      : m_View(view),
        m_Pixels(size_t(view.width) * size_t(view.height), clear),
        m_Cover(m_Pixels.size(), 0),
        m_Unsure(m_Pixels.size(), 0) {}

  /// Shapes from now on are blended this way (premultiplied at first).
  void SetBlend(Blend blend) { m_Blend = blend; }
  /// The scene fixes the order of the shapes drawn from now on: overlaps are sure.
  void SetOrderKnown(bool known) { m_OrderKnown = known; }

  /// A quad of the mesh layout the toolkits use: corners (min, min), (min, max), (max, max),
  /// (max, min) with their colours, triangles (0, 1, 2) and (0, 2, 3), colours interpolated
  /// linearly over each triangle (an orthographic view keeps them linear on screen).
  void DrawCornerColoredQuad(const Rect& rect, const Color corners[4]) {
    Fill(
        rect,
        [&](float u, float v) {
          Color c;
          auto mix = [&](float w0, int i1, float w1, int i2, float w2) {
            c.r = corners[0].r * w0 + corners[i1].r * w1 + corners[i2].r * w2;
            c.g = corners[0].g * w0 + corners[i1].g * w1 + corners[i2].g * w2;
            c.b = corners[0].b * w0 + corners[i1].b * w1 + corners[i2].b * w2;
            c.a = corners[0].a * w0 + corners[i1].a * w1 + corners[i2].a * w2;
          };
          if (v >= u)
            mix(1 - v, 1, v - u, 2, u);
          else
            mix(1 - u, 2, v, 3, u - v);
          return c;
        },
        nullptr);
  }
  void DrawFlatQuad(const Rect& rect, const Color& color) {
    Fill(
        rect, [&](float, float) { return color; }, nullptr);
  }
  /// A sprite over the rectangle: texels (RGBA bytes, row 0 at the bottom) point-sampled, times
  /// the tint; `flipX` mirrors it.
  void DrawSprite(const Rect& rect, const uint8_t* texels, int texWidth, int texHeight, const Color& tint, bool flipX) {
    Fill(
        rect,
        [&](float u, float v) {
          if (flipX) u = 1 - u;
          const int tx = std::min(texWidth - 1, int(u * float(texWidth)));
          const int ty = std::min(texHeight - 1, int(v * float(texHeight)));
          const uint8_t* t = texels + (size_t(ty) * size_t(texWidth) + size_t(tx)) * 4;
          return Times(Bytes(t[0], t[1], t[2], t[3]), tint);
        },
        [&](float u, float v, float pixelsU, float pixelsV) {
          // Within a pixel of a texel boundary the sample may fall on either side.
          auto nearBoundary = [](float t, int count, float pixels) {
            const float along = t * float(count);
            const float distance = std::fabs(along - std::round(along)) / float(count) * pixels;
            return distance < 1.0f;
          };
          return nearBoundary(u, texWidth, pixelsU) || nearBoundary(v, texHeight, pixelsV);
        });
  }

  /// A triangle of world corners with texture coordinates, the texels (RGBA bytes, row 0 at the
  /// bottom) point-sampled at the interpolated coordinates (linear on screen under an
  /// orthographic view), times the tint.
  void DrawTexturedTriangle(const float corners[3][2], const float uvs[3][2], const uint8_t* texels, int texWidth,
                            int texHeight, const Color& tint) {
    float px[3], py[3];
    for (int i = 0; i < 3; ++i) px[i] = m_View.Column(corners[i][0]), py[i] = m_View.Row(corners[i][1]);
    const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (area == 0) return;
    for (int row = 0; row < m_View.height; ++row)
      for (int column = 0; column < m_View.width; ++column) {
        const float cx = float(column) + 0.5f, cy = float(row) + 0.5f;
        float w[3], distance = 1e9f;
        for (int i = 0; i < 3; ++i) {
          const int a = (i + 1) % 3, b = (i + 2) % 3;
          // The edge opposite corner i: barycentric weight and signed pixel distance (inside > 0).
          const float cross = (px[b] - px[a]) * (cy - py[a]) - (py[b] - py[a]) * (cx - px[a]);
          w[i] = cross / area;
          distance = std::fmin(distance, w[i] * std::fabs(area) / std::hypot(px[b] - px[a], py[b] - py[a]));
        }
        const size_t at = size_t(row) * size_t(m_View.width) + size_t(column);
        const bool inside = distance > 0;
        if (distance > -1.0f && distance < 1.0f) m_Unsure[at] = 1;
        if (!inside) continue;
        const float u = w[0] * uvs[0][0] + w[1] * uvs[1][0] + w[2] * uvs[2][0];
        const float v = w[0] * uvs[0][1] + w[1] * uvs[1][1] + w[2] * uvs[2][1];
        // Within a pixel of a texel boundary the sample may fall on either side: the texel
        // coordinates' change per pixel gives the distance.
        auto pixelsToBoundary = [&](int k, int count) {
          float gx = 0, gy = 0;
          for (int i = 0; i < 3; ++i) {
            const int a = (i + 1) % 3, b = (i + 2) % 3;
            gx += uvs[i][k] * -(py[b] - py[a]) / area;
            gy += uvs[i][k] * (px[b] - px[a]) / area;
          }
          const float perPixel = std::hypot(gx, gy) * float(count);
          const float t = (k == 0 ? u : v) * float(count);
          return perPixel > 0 ? std::fabs(t - std::round(t)) / perPixel : 1e9f;
        };
        if (pixelsToBoundary(0, texWidth) < 1.0f || pixelsToBoundary(1, texHeight) < 1.0f) m_Unsure[at] = 1;
        const int tx = std::clamp(int(u * float(texWidth)), 0, texWidth - 1);
        const int ty = std::clamp(int(v * float(texHeight)), 0, texHeight - 1);
        const uint8_t* t = texels + (size_t(ty) * size_t(texWidth) + size_t(tx)) * 4;
        Put(at, Times(Bytes(t[0], t[1], t[2], t[3]), tint));
      }
  }

  /// Marks a rectangle whose pixels the reference does not work out (left to the lock).
  void LeaveOut(const Rect& rect) {
    const float left = m_View.Column(rect.minX) - 1, right = m_View.Column(rect.maxX) + 1;
    const float top = m_View.Row(rect.maxY) - 1, bottom = m_View.Row(rect.minY) + 1;
    for (int row = 0; row < m_View.height; ++row)
      for (int column = 0; column < m_View.width; ++column)
        if (float(column) + 0.5f > left && float(column) + 0.5f < right && float(row) + 0.5f > top &&
            float(row) + 0.5f < bottom)
          m_Unsure[size_t(row) * size_t(m_View.width) + size_t(column)] = 1;
  }

  /// The expected bytes at a pixel (rows from the top).
  void Expected(int column, int row, int out[4]) const {
    const Color& c = m_Pixels[size_t(row) * size_t(m_View.width) + size_t(column)];
    const float channels[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < 4; ++i) out[i] = int(std::lround(std::fmin(std::fmax(channels[i], 0.0f), 1.0f) * 255.0f));
  }
  bool IsSure(int column, int row) const { return !m_Unsure[size_t(row) * size_t(m_View.width) + size_t(column)]; }
  int CoverAt(int column, int row) const { return m_Cover[size_t(row) * size_t(m_View.width) + size_t(column)]; }
  const OrthoView& View() const { return m_View; }

 private:
  template <class Shade, class Unsure>
  void Fill(const Rect& rect, Shade shade, Unsure unsure) {
    const float left = m_View.Column(rect.minX), right = m_View.Column(rect.maxX);
    const float top = m_View.Row(rect.maxY), bottom = m_View.Row(rect.minY);
    for (int row = 0; row < m_View.height; ++row)
      for (int column = 0; column < m_View.width; ++column) {
        const float cx = float(column) + 0.5f, cy = float(row) + 0.5f;
        const bool inside = cx > left && cx < right && cy > top && cy < bottom;
        const float edge = std::fmin(std::fmin(std::fabs(cx - left), std::fabs(cx - right)),
                                     std::fmin(std::fabs(cy - top), std::fabs(cy - bottom)));
        const bool nearEdge = edge < 1.0f && cx > left - 1 && cx < right + 1 && cy > top - 1 && cy < bottom + 1;
        const size_t at = size_t(row) * size_t(m_View.width) + size_t(column);
        if (nearEdge) m_Unsure[at] = 1;
        if (!inside) continue;
        const float u = (cx - left) / (right - left), v = (bottom - cy) / (bottom - top);
        if constexpr (!std::is_same_v<Unsure, std::nullptr_t>)
          if (unsure(u, v, right - left, bottom - top)) m_Unsure[at] = 1;
        Put(at, shade(u, v));
      }
  }

  /// Blends one shape's colour, clamped to 0..1 as an 8-bit target takes it, into a pixel.
  void Put(size_t at, const Color& unclamped) {
    auto clamp01 = [](float x) { return std::fmin(std::fmax(x, 0.0f), 1.0f); };
    const Color s{clamp01(unclamped.r), clamp01(unclamped.g), clamp01(unclamped.b), clamp01(unclamped.a)};
    if (++m_Cover[at] > 1 && !m_OrderKnown) m_Unsure[at] = 1;
    Color& d = m_Pixels[at];
    switch (m_Blend) {
      case Blend::kReplace: d = s; break;
      case Blend::kPremultiplied:
        d = {s.r * s.a + d.r * (1 - s.a), s.g * s.a + d.g * (1 - s.a), s.b * s.a + d.b * (1 - s.a),
             s.a + d.a * (1 - s.a)};
        break;
      case Blend::kAlpha:
        d = {s.r * s.a + d.r * (1 - s.a), s.g * s.a + d.g * (1 - s.a), s.b * s.a + d.b * (1 - s.a),
             s.a * s.a + d.a * (1 - s.a)};
        break;
      case Blend::kAdd:
        d = {std::fmin(s.r + d.r, 1.0f), std::fmin(s.g + d.g, 1.0f), std::fmin(s.b + d.b, 1.0f),
             std::fmin(s.a + d.a, 1.0f)};
        break;
    }
  }

  OrthoView m_View;
  Blend m_Blend = Blend::kPremultiplied;
  bool m_OrderKnown = false;
  std::vector<Color> m_Pixels;
  std::vector<uint8_t> m_Cover;
  std::vector<uint8_t> m_Unsure;
};

/// An 8-bit RGBA PNG's pixels, top row first; empty when it cannot be read.
inline std::vector<uint8_t> ReadPNG(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = int(image.width);
  height = int(image.height);
  return pixels;
}

/// Every sure pixel of the image (RGBA bytes, top row first) against the reference, each
/// channel of `channels` (bit 0 red to bit 3 alpha) within `tolerance`; at least
/// `minimumChecked` pixels must be sure.
inline ::testing::AssertionResult MatchesReference(const std::string& what, const std::vector<uint8_t>& image,
                                                   int width, int height, const Frame& frame, int tolerance,
                                                   size_t minimumChecked, uint32_t channels = 0xF) {
  if (width != frame.View().width || height != frame.View().height)
    return ::testing::AssertionFailure() << what << " is " << width << " x " << height;
  if (image.size() != size_t(width) * size_t(height) * 4) return ::testing::AssertionFailure() << what << ": no pixels";
  size_t checked = 0;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      if (!frame.IsSure(column, row)) continue;
      int expected[4];
      frame.Expected(column, row, expected);
      const uint8_t* p = &image[(size_t(row) * size_t(width) + size_t(column)) * 4];
      for (int c = 0; c < 4; ++c)
        if ((channels & (1u << c)) && std::abs(int(p[c]) - expected[c]) > tolerance)
          return ::testing::AssertionFailure()
                 << what << ": pixel (" << column << ", " << row << " from the top) channel " << c << " is "
                 << int(p[c]) << ", the scene gives " << expected[c];
      ++checked;
    }
  if (checked < minimumChecked)
    return ::testing::AssertionFailure() << what << ": only " << checked << " pixels could be checked";
  return ::testing::AssertionSuccess();
}

/// The golden PNG file against the reference, as MatchesReference.
inline ::testing::AssertionResult GoldenMatchesReference(const std::string& path, const Frame& frame, int tolerance,
                                                         size_t minimumChecked, uint32_t channels = 0xF) {
  int width = 0, height = 0;
  const std::vector<uint8_t> pixels = ReadPNG(path, width, height);
  if (pixels.empty()) return ::testing::AssertionFailure() << "no golden " << path;
  return MatchesReference(path, pixels, width, height, frame, tolerance, minimumChecked, channels);
}

}  // namespace reference
