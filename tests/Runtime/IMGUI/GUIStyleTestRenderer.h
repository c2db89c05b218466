#pragma once
// A stand-in for the style's drawing and text side: textures are live for positive ids (width
// and height 64, or as set), every text unit is 10 pixels wide and a line 16 high, and the
// draws are recorded.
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

  std::map<int32_t, std::pair<int32_t, int32_t>> sizes;
  std::vector<Draw> draws;
};
