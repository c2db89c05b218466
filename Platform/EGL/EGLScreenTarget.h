#pragma once
// The screen of a headless run: a framebuffer object with an RGBA8 colour renderbuffer and a
// 24-bit depth / 8-bit stencil renderbuffer that stands in for the window's back buffer.
// Presenting writes nothing unless a frame capture was asked for; a capture reads the colour
// back, flips it to top-down rows and writes it as PNG.

#include <cstdint>

class EGLScreenTarget {
 public:
  /// Creates the framebuffer on the current context; null (with a logged error) when there
  /// is no current context, the size is not positive or the framebuffer is incomplete.
  static EGLScreenTarget* Create(int width, int height);
  /// Deletes the GL objects (the creating context must be current) and the record.
  static void Destroy(EGLScreenTarget* target);
  /// Forgets the GL objects without GL calls (their context is gone) and frees the record.
  static void Abandon(EGLScreenTarget* target);

  uint32_t GetFramebuffer() const { return m_Framebuffer; }
  uint32_t GetColorRenderbuffer() const { return m_Color; }
  uint32_t GetDepthRenderbuffer() const { return m_DepthStencil; }
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }

  /// Reads the whole colour buffer as RGBA8 rows, bottom row first (width * height * 4
  /// bytes). The GL read state it touches is restored.
  bool ReadPixels(uint8_t* rgba) const;
  /// ReadPixels, then the PNG file at `path` (rows flipped to top-down).
  bool CaptureToPNG(const char* path) const;

  /// The next Present writes a capture to `path` (copied; null cancels).
  void RequestCapture(const char* path);
  bool HasCaptureRequest() const { return m_CapturePath[0] != '\0'; }
  /// Ends a frame: writes the requested capture, if any, and clears the request. False only
  /// when a requested capture failed.
  bool Present();

 private:
  EGLScreenTarget() = default;
  uint32_t m_Framebuffer = 0;
  uint32_t m_Color = 0;
  uint32_t m_DepthStencil = 0;
  int m_Width = 0;
  int m_Height = 0;
  char m_CapturePath[1024] = {};
};
