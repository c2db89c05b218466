#pragma once
// A stand-in for the style's drawing and text side: textures are live for positive ids (width
// and height 64, or as set), every text unit is 10 pixels wide and a line 16 high (wrapped
// text breaks after as many units as the wrap width holds), and the draws are recorded.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIStyle.h"

class RecordingStyleRenderer final : public IGUIStyleRenderer {
 public:
  struct Draw {
    std::string what;
    Rectf rect;
    int32_t texture;
    ColorRGBAf color;
  };
  RecordingStyleRenderer() { SetGUIStyleRenderer(this); }
  ~RecordingStyleRenderer() override { SetGUIStyleRenderer(nullptr); }

  bool ResolveTexture(int32_t texture, int32_t& width, int32_t& height) override {
    if (texture <= 0) return false;
    auto it = sizes.find(texture);
    width = it == sizes.end() ? 64 : it->second.first;
    height = it == sizes.end() ? 64 : it->second.second;
    return true;
  }
  bool GetTextSize(const GUITextRequest& request, Vector2f& size) override {
    size = Vector2f(float(request.text->size()) * 10.0f, 16.0f);
    return true;
  }
  float GetLineHeight(int32_t, int32_t, int32_t) override { return 16.0f; }
  void DrawImage(const Rectf& rect, int32_t texture, const ColorRGBAf& color, const GUIRectOffset&) override {
    draws.push_back({"image", rect, texture, color});
  }
  void DrawText(const GUITextRequest& request, const Rectf& rect) override {
    draws.push_back({"text", rect, 0, request.color});
  }
  bool GetCursorPosition(const GUITextRequest& request, int32_t index, Vector2f& position) override {
    const int32_t perLine = PerLine(request);
    position =
        Vector2f(request.rect.x + float(index % perLine) * 10.0f, request.rect.y + float(index / perLine) * 16.0f);
    return true;
  }
  bool GetCursorIndex(const GUITextRequest& request, const Vector2f& point, int32_t& index) override {
    const int32_t column = int32_t((point.x - request.rect.x) / 10.0f + 0.5f);
    const int32_t line = int32_t((point.y - request.rect.y) / 16.0f);
    index = std::min(int32_t(request.text->size()), line * PerLine(request) + column);
    return true;
  }
  int32_t GetCharacterCountThatFits(const GUITextRequest& request, float width) override {
    return std::min(int32_t(request.text->size()), int32_t(width / 10.0f));
  }
  void DrawRect(const Rectf& rect, const ColorRGBAf& color) override { draws.push_back({"rect", rect, 0, color}); }

  static int32_t PerLine(const GUITextRequest& request) {
    return request.wrapWidth > 0 ? std::max(1, int32_t(request.wrapWidth / 10.0f)) : 1 << 20;
  }

  std::map<int32_t, std::pair<int32_t, int32_t>> sizes;
  std::vector<Draw> draws;
};
