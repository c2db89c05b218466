#pragma once
// A float rectangle: x and y of its minimum corner, width and height. Serialized as "Rectf"
// version 2 ("x", "y", "width", "height").

#include "Runtime/Serialization/ValueTransfers.h"

struct Rectf {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rectf() = default;
  constexpr Rectf(float inX, float inY, float inWidth, float inHeight)
      : x(inX), y(inY), width(inWidth), height(inHeight) {}

  float GetRight() const { return x + width; }
  float GetTop() const { return y + height; }
  bool operator==(const Rectf& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
  bool operator!=(const Rectf& o) const { return !(*this == o); }

  static const char* GetTypeString() { return "Rectf"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    TransferRectFields(*this, transfer);
  }
};
