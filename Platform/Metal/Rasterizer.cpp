// The stand-in's software rasteriser: fetches the vertex descriptor's attributes from the bound
// buffers, runs the pipeline's vertex kernel, clips against the depth range, and fills triangles
// with pixel centres at half pixels and the top-left rule on 1/256-pixel fixed-point vertices;
// each fragment goes through the stencil and depth tests of the depth-stencil state, the
// fragment kernel and the pipeline's blend and write mask. Points and lines draw nothing.
//
// Sections: Vertex fetch; Clipping; Per-fragment operations; Triangles.

#include "Platform/Metal/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Turns one draw call into changed pixels in the bound attachments. MTLRasterize settles what is
// fixed for the draw (target, pixel box, resources, colour writer), then sends each triangle
// through RunVertex, ClipTriangle and its own toWindow to Raster::Fill. Fill finds the covered
// span of each row and calls Shade per pixel, which tests, runs the fragment kernel and writes.
// DrawState carries the bindings through these steps and holds references to the bound objects,
// which this destructor gives up.
MTLRenderCommandEncoder::DrawState::~DrawState() {
  for (Attachment* a : {&depth, &stencil}) MTLRelease(a->texture), MTLRelease(a->resolve);
  for (Attachment& a : color) MTLRelease(a.texture), MTLRelease(a.resolve);
  for (BoundBuffer& b : vertexBuffers) MTLRelease(b.buffer);
  for (BoundBuffer& b : fragmentBuffers) MTLRelease(b.buffer);
  for (int i = 0; i < kMTLKernelTextures; ++i) {
    MTLRelease(vertexTextures[i]);
    MTLRelease(fragmentTextures[i]);
    MTLRelease(vertexSamplers[i]);
    MTLRelease(fragmentSamplers[i]);
  }
  MTLRelease(depthStencil);
}

namespace {

using DrawState = MTLRenderCommandEncoder::DrawState;

// --- Vertex fetch --------------------------------------------------------------------------------

int ComponentCount(MTLVertexFormat format) {
  switch (format) {
    case MTLVertexFormatFloat: return 1;
    case MTLVertexFormatUChar2:
    case MTLVertexFormatHalf2:
    case MTLVertexFormatFloat2: return 2;
    case MTLVertexFormatUChar3:
    case MTLVertexFormatHalf3:
    case MTLVertexFormatFloat3: return 3;
    case MTLVertexFormatUChar4:
    case MTLVertexFormatUChar4Normalized:
    case MTLVertexFormatHalf4:
    case MTLVertexFormatFloat4: return 4;
    // A format not listed has no components, which gives RunVertex a size of 0 and makes it skip
    // the attribute.
    default: return 0;
  }
}
size_t ComponentBytes(MTLVertexFormat format) {
  switch (format) {
    case MTLVertexFormatHalf2:
    case MTLVertexFormatHalf3:
    case MTLVertexFormatHalf4: return 2;
    case MTLVertexFormatFloat:
    case MTLVertexFormatFloat2:
    case MTLVertexFormatFloat3:
    case MTLVertexFormatFloat4: return 4;
    default: return 1;
  }
}

// Writes just the components the format has and leaves the rest of out alone. RunVertex relies on
// this: a Float2 sets x and y and keeps the default z of 0 and w of 1.
void DecodeAttribute(MTLVertexFormat format, const uint8_t* bytes, float (&out)[4]) {
  const int n = ComponentCount(format);
  for (int i = 0; i < n; ++i) {
    switch (ComponentBytes(format)) {
      // Copied rather than read through a float pointer, as the offsets in a vertex buffer need
      // not be aligned.
      case 4: std::memcpy(&out[i], bytes + 4 * i, 4); break;
      case 2: {
        float value[4];
        MTLDecodePixel(MTLPixelFormatR16Float, bytes + 2 * i, value);
        out[i] = value[0];
        break;
      }
      // A byte of 255 becomes 1.0 in the normalised format and 255.0 in the other byte formats.
      default: out[i] = format == MTLVertexFormatUChar4Normalized ? float(bytes[i]) / 255.0f : float(bytes[i]); break;
    }
  }
}

struct Resources {
  MTLKernelResources vertex, fragment;
};

// Collects what a kernel may read, as pointers into the draw state without new references, so the
// result must not outlive that state. An offset at or past the buffer's end leaves the constants
// as MTLKernelResources initialises them.
MTLKernelResources ResourcesOf(const DrawState::BoundBuffer& constants, MTLTexture* const* textures,
                               MTLSamplerState* const* samplers) {
  MTLKernelResources r;
  if (constants.buffer && constants.offset < constants.buffer->length()) {
    r.constants = static_cast<const uint8_t*>(constants.buffer->contents()) + constants.offset;
    r.constantBytes = size_t(constants.buffer->length() - constants.offset);
  }
  r.textures = textures;
  r.samplers = samplers;
  return r;
}

MTLKernelVertex RunVertex(const DrawState& state, const MTLRenderPipelineState& pipeline, const MTLKernel& kernel,
                          const MTLKernelResources& resources, uint64_t vertexIndex) {
  float attributes[kMTLKernelAttributes][4];
  // Attributes that are unbound, skipped or shorter than four components read as (0, 0, 0, 1).
  for (auto& a : attributes) a[0] = a[1] = a[2] = 0.0f, a[3] = 1.0f;
  for (const MTLRenderPipelineState::Attribute& attribute : pipeline.attributes) {
    // Both indices come from the pipeline and are checked before they select an array element.
    if (attribute.index >= kMTLKernelAttributes || attribute.bufferIndex >= uint64_t(kMTLMaxBoundBuffers)) continue;
    const DrawState::BoundBuffer& bound = state.vertexBuffers[attribute.bufferIndex];
    if (!bound.buffer) continue;
    // A buffer without a layout keeps a stride of 0, so its vertices read the same bytes.
    uint64_t stride = 0;
    bool perVertex = true;
    for (const MTLRenderPipelineState::Layout& layout : pipeline.layouts)
      if (uint64_t(layout.index) == attribute.bufferIndex)
        stride = layout.stride, perVertex = layout.stepFunction == MTLVertexStepFunctionPerVertex;
    // For a buffer offset of 64, a stride of 20, vertex 3 and an attribute offset of 8 this is 64
    // + 60 + 8 = 132, and a Float2 there needs a buffer of at least 140 bytes. Under a step
    // function other than per vertex the index is left out, so the whole draw reads the first
    // element.
    const uint64_t at = bound.offset + (perVertex ? vertexIndex * stride : 0) + attribute.offset;
    const uint64_t size = uint64_t(ComponentCount(attribute.format)) * ComponentBytes(attribute.format);
    if (size == 0 || at + size > bound.buffer->length()) continue;  // outside the buffer: the defaults
    DecodeAttribute(attribute.format, static_cast<const uint8_t*>(bound.buffer->contents()) + at,
                    attributes[attribute.index]);
  }
  MTLKernelVertex out;
  kernel.vertex(attributes, resources, out);
  return out;
}

// --- Clipping ------------------------------------------------------------------------------------

constexpr int kValues = 4 + 4 * kMTLKernelVaryings;  // position then varyings, as one array

struct ClipVertex {
  float v[kValues];
};
// Flattens the kernel's output so that clipping can interpolate position and varyings in one loop.
// The two copies must together fill exactly kValues floats.
ClipVertex ToClip(const MTLKernelVertex& vertex) {
  ClipVertex c;
  std::memcpy(c.v, vertex.position, sizeof vertex.position);
  std::memcpy(c.v + 4, vertex.varyings, sizeof vertex.varyings);
  return c;
}

// Distances to the planes that bound what is drawn: w > 0 and Metal's depth range 0 <= z <= w.
constexpr float kMinW = 1e-6f;
// Zero or more is inside. The distance is linear in the vertex, which lets ClipTriangle find a
// crossing from the two end distances. There are no planes for x and y: Fill's pixel box cuts
// those.
float PlaneDistance(int plane, const ClipVertex& c) {
  switch (plane) {
    case 0: return c.v[3] - kMinW;
    case 1: return c.v[2];
    default: return c.v[3] - c.v[2];
  }
}

// A convex polygon of at most the triangle's three vertices and one more for each plane.
struct ClipPolygon {
  ClipVertex v[6];
  size_t size = 0;
};

// Sutherland-Hodgman against the three planes; the result is a convex polygon (maybe empty).
// A triangle inside every plane is the polygon itself.
void ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, ClipPolygon& polygon) {
  polygon.v[0] = a, polygon.v[1] = b, polygon.v[2] = c, polygon.size = 3;
  bool inside = true;
  for (int plane = 0; plane < 3; ++plane)
    for (const ClipVertex* p : {&a, &b, &c}) inside = inside && PlaneDistance(plane, *p) >= 0;
  // The usual case ends here with the vertices unchanged, free of any rounding from interpolation.
  if (inside) return;
  ClipPolygon next;
  // Each pass reads polygon, writes next and swaps them, so the following plane cuts what the
  // previous one left. A polygon that has become empty ends the loop.
  for (int plane = 0; plane < 3 && polygon.size != 0; ++plane) {
    next.size = 0;
    for (size_t i = 0; i < polygon.size; ++i) {
      const ClipVertex& p = polygon.v[i];
      const ClipVertex& q = polygon.v[(i + 1) % polygon.size];
      const float dp = PlaneDistance(plane, p), dq = PlaneDistance(plane, q);
      // A kept vertex goes out before the crossing on the edge that leaves it, which preserves the
      // order around the polygon and so its winding.
      if (dp >= 0) next.v[next.size++] = p;
      if ((dp >= 0) != (dq >= 0)) {
        // One distance is negative and the other is not, so the divisor cannot be 0. For the plane
        // z >= 0 with z going from -1 to 3, t = -1 / (-1 - 3) = 0.25 and the new z is -1 + 4 *
        // 0.25 = 0.
        const float t = dp / (dp - dq);
        ClipVertex& m = next.v[next.size++];
        for (int k = 0; k < kValues; ++k) m.v[k] = p.v[k] + (q.v[k] - p.v[k]) * t;
      }
    }
    std::swap(polygon, next);
  }
}

// --- Per-fragment operations ---------------------------------------------------------------------

uint8_t StencilOp(MTLStencilOperation op, uint8_t value, uint8_t reference) {
  switch (op) {
    case MTLStencilOperationKeep: return value;
    case MTLStencilOperationZero: return 0;
    case MTLStencilOperationReplace: return reference;
    case MTLStencilOperationIncrementClamp: return value == 255 ? 255 : uint8_t(value + 1);
    case MTLStencilOperationDecrementClamp: return value == 0 ? 0 : uint8_t(value - 1);
    case MTLStencilOperationInvert: return uint8_t(~value);
    case MTLStencilOperationIncrementWrap: return uint8_t(value + 1);
    case MTLStencilOperationDecrementWrap: return uint8_t(value - 1);
  }
  return value;
}

// Inlined, so that a blend with factors known when compiled drops the switch.
[[gnu::always_inline]] inline float Factor(MTLBlendFactor factor, const float (&s)[4], const float (&d)[4],
                                           int channel) {
  switch (factor) {
    case MTLBlendFactorZero: return 0.0f;
    case MTLBlendFactorOne: return 1.0f;
    case MTLBlendFactorSourceColor: return s[channel];
    case MTLBlendFactorOneMinusSourceColor: return 1.0f - s[channel];
    case MTLBlendFactorSourceAlpha: return s[3];
    case MTLBlendFactorOneMinusSourceAlpha: return 1.0f - s[3];
    case MTLBlendFactorDestinationColor: return d[channel];
    case MTLBlendFactorOneMinusDestinationColor: return 1.0f - d[channel];
    case MTLBlendFactorDestinationAlpha: return d[3];
    case MTLBlendFactorOneMinusDestinationAlpha: return 1.0f - d[3];
    // With a source alpha of 0.75 and a destination alpha of 0.5 the colour channels get min(0.75,
    // 0.5) = 0.5, while alpha gets 1.
    case MTLBlendFactorSourceAlphaSaturated: return channel == 3 ? 1.0f : std::min(s[3], 1.0f - d[3]);
  }
  return 1.0f;
}

[[gnu::always_inline]] inline float BlendOp(MTLBlendOperation op, float s, float sf, float d, float df) {
  switch (op) {
    case MTLBlendOperationAdd: return s * sf + d * df;
    case MTLBlendOperationSubtract: return s * sf - d * df;
    case MTLBlendOperationReverseSubtract: return d * df - s * sf;
    // Min and max compare the plain values; the factors play no part.
    case MTLBlendOperationMin: return std::min(s, d);
    case MTLBlendOperationMax: return std::max(s, d);
  }
  return s;
}

// Names the float formats and takes the rest as unorm, so a float format added elsewhere must be
// listed here too, or WriteAnyPixel would cut its values to the range 0 to 1.
bool IsUnorm(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatR16Float:
    case MTLPixelFormatRG16Float:
    case MTLPixelFormatRGBA16Float:
    case MTLPixelFormatR32Float:
    case MTLPixelFormatRG32Float:
    case MTLPixelFormatRGBA32Float: return false;
    default: return true;
  }
}

using BlendAttachment = MTLRenderPipelineState::Attachment;

// The blends: the attachment's factors and operations looked up per pixel, none (the source
// as it is), and the common factor pairs with both operations adding, known when compiled.
struct AnyBlend {
  static constexpr bool kReadsDestination = true;
  static void Apply(const BlendAttachment& blend, const float (&s)[4], const float (&d)[4], float (&result)[4]) {
    for (int i = 0; i < 4; ++i) {
      const bool alpha = i == 3;
      result[i] = BlendOp(alpha ? blend.alphaBlendOperation : blend.rgbBlendOperation, s[i],
                          Factor(alpha ? blend.sourceAlphaBlendFactor : blend.sourceRGBBlendFactor, s, d, i), d[i],
                          Factor(alpha ? blend.destinationAlphaBlendFactor : blend.destinationRGBBlendFactor, s, d, i));
    }
  }
};
struct NoBlend {
  // Tells WriteBytePixel that the old pixel need not be decoded unless the write mask calls for
  // it.
  static constexpr bool kReadsDestination = false;
  static void Apply(const BlendAttachment&, const float (&s)[4], const float (&)[4], float (&result)[4]) {
    for (int i = 0; i < 4; ++i) result[i] = s[i];
  }
};
template <MTLBlendFactor SourceRGB, MTLBlendFactor DestinationRGB, MTLBlendFactor SourceAlpha,
          MTLBlendFactor DestinationAlpha>
struct AddBlend {
  static constexpr bool kReadsDestination = true;
  // BlendOp's addition in each lane.
  static void Apply(const BlendAttachment&, const float (&s)[4], const float (&d)[4], float (&result)[4]) {
    const MTLFloat4 sourceFactor = {Factor(SourceRGB, s, d, 0), Factor(SourceRGB, s, d, 1), Factor(SourceRGB, s, d, 2),
                                    Factor(SourceAlpha, s, d, 3)};
    const MTLFloat4 destinationFactor = {Factor(DestinationRGB, s, d, 0), Factor(DestinationRGB, s, d, 1),
                                         Factor(DestinationRGB, s, d, 2), Factor(DestinationAlpha, s, d, 3)};
    MTLStore4(MTLLoad4(s) * sourceFactor + MTLLoad4(d) * destinationFactor, result);
  }
  // Must compare every template parameter and both operations, because Apply ignores the
  // attachment and would otherwise compute a different blend from the one asked for.
  static bool Matches(const BlendAttachment& b) {
    return b.rgbBlendOperation == MTLBlendOperationAdd && b.alphaBlendOperation == MTLBlendOperationAdd &&
           b.sourceRGBBlendFactor == SourceRGB && b.destinationRGBBlendFactor == DestinationRGB &&
           b.sourceAlphaBlendFactor == SourceAlpha && b.destinationAlphaBlendFactor == DestinationAlpha;
  }
};
template <MTLBlendFactor Source, MTLBlendFactor Destination>
using SameAddBlend = AddBlend<Source, Destination, Source, Destination>;

// Blends the (clamped, for unorm formats) source over the pixel through the pipeline's blend and
// write mask; the 8-bit formats are read and written directly (`Pixel`), the others through
// the generic decode and encode.
template <class Pixel, class Blend>
void WriteBytePixel(const BlendAttachment& blend, uint8_t* pixel, float (&source)[4]) {
  // The clamp comes before the blend, since the factors are taken from the source as well. It
  // overwrites the caller's array.
  MTLStore4(MTLClampUnit4(MTLLoad4(source)), source);
  float destination[4];
  const bool masked = blend.writeMask != MTLColorWriteMaskAll;
  // Left uninitialised when neither the blend nor the mask reads it; a blend whose Apply uses the
  // destination must therefore set kReadsDestination.
  if (Blend::kReadsDestination || masked) Pixel::Decode(pixel, destination);
  float result[4];
  Blend::Apply(blend, source, destination, result);
  // The kit's write mask: red 8, green 4, blue 2, alpha 1.
  if (masked)
    for (int i = 0; i < 4; ++i)
      if (!(blend.writeMask & (8u >> i))) result[i] = destination[i];
  Pixel::Encode(result, pixel);
}
void WriteAnyPixel(const BlendAttachment& blend, uint8_t* pixel, float (&source)[4]) {
  const MTLPixelFormat format = blend.pixelFormat;
  if (IsUnorm(format))
    for (float& c : source) c = std::clamp(c, 0.0f, 1.0f);
  float destination[4];
  // A format that cannot be decoded leaves the pixel untouched.
  if (!MTLDecodePixel(format, pixel, destination)) return;
  float result[4];
  if (blend.blendingEnabled)
    AnyBlend::Apply(blend, source, destination, result);
  else
    NoBlend::Apply(blend, source, destination, result);
  // A write mask of 7 has no bit 8, so red (i = 0) goes back to the old value while the other
  // three keep the blended ones.
  for (int i = 0; i < 4; ++i)
    if (!(blend.writeMask & (8u >> i))) result[i] = destination[i];
  MTLEncodePixel(format, result, pixel);
}

using ColorWriter = void (*)(const BlendAttachment& blend, uint8_t* pixel, float (&source)[4]);

// Tries the blends in order and takes the last one without asking, so the last must handle
// whatever the others refuse. AnyBlend has no Matches and can stand in that place alone.
template <class Pixel, class Blend, class... Others>
ColorWriter ByteWriterOf(const BlendAttachment& blend) {
  if constexpr (sizeof...(Others) == 0) {
    return WriteBytePixel<Pixel, Blend>;
  } else {
    if (Blend::Matches(blend)) return WriteBytePixel<Pixel, Blend>;
    return ByteWriterOf<Pixel, Others...>(blend);
  }
}
// The attachment's writer, chosen once per draw.
ColorWriter ColorWriterOf(const BlendAttachment& blend) {
  // Stays in force when MTLWithBytePixel does not call the lambda for this format.
  ColorWriter writer = WriteAnyPixel;
  MTLWithBytePixel(blend.pixelFormat, [&](auto pixel) {
    using Pixel = decltype(pixel);
    // With blending off the factors are not looked at, whatever values they hold.
    if (!blend.blendingEnabled)
      writer = WriteBytePixel<Pixel, NoBlend>;
    else
      writer = ByteWriterOf<Pixel, SameAddBlend<MTLBlendFactorSourceAlpha, MTLBlendFactorOneMinusSourceAlpha>,
                            SameAddBlend<MTLBlendFactorOne, MTLBlendFactorOneMinusSourceAlpha>,
                            SameAddBlend<MTLBlendFactorOne, MTLBlendFactorOne>,
                            SameAddBlend<MTLBlendFactorSourceAlpha, MTLBlendFactorOne>, AnyBlend>(blend);
  });
  return writer;
}

// --- Triangles -----------------------------------------------------------------------------------

struct Target {
  uint64_t width = 0, height = 0;
  uint8_t* color = nullptr;
  uint32_t colorBytes = 0;
  float* depth = nullptr;
  uint8_t* stencil = nullptr;
};

struct WindowVertex {
  int64_t x, y;  // 1/256 pixel
  float z, invW;
  float varyings[4 * kMTLKernelVaryings];  // divided by w
};

// Twice the signed area of a, b and the point, in units of 1/256 pixel squared. As y grows
// downwards, a positive value means clockwise on screen: (0, 0), (256, 0) and (0, 256) give 256 *
// 256 = 65536.
int64_t Edge(const WindowVertex& a, const WindowVertex& b, int64_t px, int64_t py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}
// With the triangle turned clockwise on screen (positive area), top edges run right along a
// horizontal and left edges run up: pixel centres exactly on them are inside.
bool IsTopLeft(const WindowVertex& a, const WindowVertex& b) {
  const int64_t dx = b.x - a.x, dy = b.y - a.y;
  return (dy == 0 && dx > 0) || dy < 0;
}

// An edge function walked over pixel centres: its value at the current row's first pixel of the
// box, its steps a pixel right and a row down (exact: the vertices are fixed-point), and the
// top-left rule's bias that a centre's value must reach.
struct EdgeWalk {
  int64_t row, stepX, stepY, bias;

  EdgeWalk(const WindowVertex& a, const WindowVertex& b, int64_t x, int64_t y, bool topLeft)
      : row(Edge(a, b, x * 256 + 128, y * 256 + 128)),
        stepX(-(b.y - a.y) * 256),
        stepY((b.x - a.x) * 256),
        bias(topLeft ? 0 : 1) {}
  // Narrows the row's pixels [from, to) (counted from the box's first column) to those inside.
  void Narrow(int64_t& from, int64_t& to) const {
    const int64_t reach = row - bias;  // inside where reach + stepX * k >= 0
    if (stepX == 0) {
      if (reach < 0) to = from;
    } else if (stepX > 0) {
      // Rounds up to the first pixel inside. With reach -700 and stepX 256, (700 + 255) / 256 = 3:
      // pixel 2 is still at -188 and pixel 3 at 68.
      if (reach < 0) from = std::max(from, (-reach + stepX - 1) / stepX);
    } else if (reach < 0) {
      to = from;
    } else {
      // Rounds down to the last pixel inside and adds 1 for the open end. With reach 700 and stepX
      // -256, 700 / 256 + 1 = 3: pixel 2 is at 188 and pixel 3 at -68.
      to = std::min(to, reach / -stepX + 1);
    }
  }
};

// The weights of a, b and c at a point (those of c the rest).
struct Barycentric {
  float a, b;
};

// What Shade needs to know about one triangle. It refers to the vertices held by Fill, so it is
// valid for that call alone, and they must already be in clockwise order so that area is positive.
struct Triangle {
  const WindowVertex &a, &b, &c;
  float area;
  EdgeWalk edgeA, edgeB;  // opposite a and b: their values over the area are a's and b's weights
  const MTLDepthStencilState::Face* face;
  uint8_t reference;
  // Which varyings are other than +0 at some vertex; the others are +0 everywhere inside.
  bool varying[kMTLKernelVaryings];
  // Every varying, for a quad neighbour: outside the triangle 1/w need not stay positive.
  static constexpr bool kEveryVarying[kMTLKernelVaryings] = {true, true, true, true};

  Barycentric At(int64_t wa, int64_t wb) const { return {float(wa) / area, float(wb) / area}; }
  // The varyings at the weights, perspective-correct; those `interpolated` leaves out are +0.
  void Interpolate(const Barycentric& w, const bool (&interpolated)[kMTLKernelVaryings],
                   float (&out)[kMTLKernelVaryings][4]) const {
    const float lc = 1.0f - w.a - w.b;
    // The stored varyings are divided by w, so both they and 1/w are linear on screen, and their
    // quotient is the true value. Halfway between 0 at w 1 and 1 at w 3 the sum is 1/6 and 1/w is
    // 2/3, giving 0.25 rather than 0.5.
    const float invW = a.invW * w.a + b.invW * w.b + c.invW * lc;
    // Dividing by exactly 1 (flat triangles at w 1, as 2D drawing is) changes nothing.
    if (invW == 1.0f)
      Weigh(
          w, lc, interpolated, [](const MTLFloat4& value) { return value; }, out);
    else
      Weigh(
          w, lc, interpolated, [invW](const MTLFloat4& value) { return value / invW; }, out);
  }
  template <class Divide>
  void Weigh(const Barycentric& w, float lc, const bool (&interpolated)[kMTLKernelVaryings], Divide divide,
             float (&out)[kMTLKernelVaryings][4]) const {
    for (int v = 0; v < kMTLKernelVaryings; ++v) {
      const int k = 4 * v;
      const MTLFloat4 value =
          interpolated[v]
              ? divide(MTLLoad4(a.varyings + k) * w.a + MTLLoad4(b.varyings + k) * w.b + MTLLoad4(c.varyings + k) * lc)
              : MTLFloat4{};
      MTLStore4(value, out[v]);
    }
  }
};

// Compares bits because -0 equals 0 as a float. A varying left out of interpolation is stored as
// +0, so one that holds -0 must not be left out.
bool IsPositiveZero(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits == 0;
}

// Everything fixed for the draw, built once by MTLRasterize and reused for its triangles. Just
// fragmentResources changes, as Shade fills in the values of the current fragment.
struct Raster {
  DrawState& state;
  const MTLRenderPipelineState& pipeline;
  const MTLKernel* fragment;
  MTLKernelResources fragmentResources;  // with each fragment's own values
  const Target& target;
  int64_t minX, minY, maxX, maxY;  // pixels drawn: [min, max)
  ColorWriter writeColor;

  // Takes the vertices by value because it may swap two of them.
  void Fill(WindowVertex a, WindowVertex b, WindowVertex c) {
    int64_t area = Edge(a, b, c.x, c.y);
    // A triangle without area covers nothing, and its area would be a divisor in At.
    if (area == 0) return;
    const bool clockwise = area > 0;
    const bool front = (state.winding == MTLWindingClockwise) == clockwise;
    if ((state.cull == MTLCullModeFront && front) || (state.cull == MTLCullModeBack && !front)) return;
    // From here on the order is clockwise, which IsTopLeft and the sign of the edge values rely
    // on. The facing was settled before the swap.
    if (!clockwise) std::swap(b, c), area = -area;
    // Counted after culling but before the box test, so a triangle wholly outside the box still
    // counts, and one split by clipping counts once per piece.
    ++state.rasterizedTriangles;
    // The shift rounds down, for negative positions too. An x range of 300 to 900 gives 300 >> 8 =
    // 1 and (900 >> 8) + 1 = 4, so columns 1 to 3 are looked at.
    const int64_t x0 = std::max(minX, std::min({a.x, b.x, c.x}) >> 8);
    const int64_t y0 = std::max(minY, std::min({a.y, b.y, c.y}) >> 8);
    const int64_t x1 = std::min(maxX, (std::max({a.x, b.x, c.x}) >> 8) + 1);
    const int64_t y1 = std::min(maxY, (std::max({a.y, b.y, c.y}) >> 8) + 1);
    if (x0 >= x1 || y0 >= y1) return;
    const MTLDepthStencilState* ds = state.depthStencil;
    Triangle t{a,
               b,
               c,
               float(area),
               EdgeWalk(b, c, x0, y0, IsTopLeft(b, c)),
               EdgeWalk(c, a, x0, y0, IsTopLeft(c, a)),
               ds ? (front ? &ds->front : &ds->back) : nullptr,
               uint8_t(state.stencilReference),
               {}};
    // Needed for coverage alone: the weight of c is what those of a and b leave, so this walk is
    // not part of t.
    EdgeWalk edgeC(a, b, x0, y0, IsTopLeft(a, b));
    // A varying +0 at every vertex interpolates to +0 wherever 1/w stays positive, which inside
    // the triangle the vertices' 1/w within a few orders of magnitude of each other guarantee.
    const float lowest = std::min({a.invW, b.invW, c.invW}), highest = std::max({a.invW, b.invW, c.invW});
    const bool zeroesStay = lowest > highest * 1e-5f && highest < std::numeric_limits<float>::infinity();
    for (int v = 0; v < kMTLKernelVaryings; ++v) {
      // One component that is not +0 at one vertex is enough to interpolate the whole varying.
      t.varying[v] = !zeroesStay;
      for (int i = 4 * v; i < 4 * v + 4; ++i)
        for (const WindowVertex* p : {&a, &b, &c}) t.varying[v] = t.varying[v] || !IsPositiveZero(p->varyings[i]);
    }
    // Copies to move down the rows; Shade uses just the steps of those in t.
    EdgeWalk rowA = t.edgeA, rowB = t.edgeB;
    for (int64_t y = y0; y < y1; ++y) {
      // Coverage is convex: the row's inside pixels are one span.
      int64_t from = 0, to = x1 - x0;
      rowA.Narrow(from, to), rowB.Narrow(from, to), edgeC.Narrow(from, to);
      // Jumps to the start of the span. Adding the steps from there is exact integer arithmetic,
      // so the weights do not drift along a long row.
      int64_t wa = rowA.row + rowA.stepX * from, wb = rowB.row + rowB.stepX * from;
      for (int64_t k = from; k < to; ++k, wa += rowA.stepX, wb += rowB.stepX) Shade(x0 + k, y, wa, wb, t);
      // Done for empty rows as well, or the rows below would be tested with the wrong values.
      rowA.row += rowA.stepY, rowB.row += rowB.stepY, edgeC.row += edgeC.stepY;
    }
  }

  // Tests stencil, then depth, then runs the kernel, and returns at the first failure. Depth and
  // colour are written at the very end, so a rejected fragment changes at most the stencil.
  void Shade(int64_t x, int64_t y, int64_t wa, int64_t wb, const Triangle& t) {
    const Barycentric weights = t.At(wa, wb);
    const float la = weights.a, lb = weights.b, lc = 1.0f - la - lb;
    const WindowVertex &a = t.a, &b = t.b, &c = t.c;
    const uint64_t at = uint64_t(y) * target.width + uint64_t(x);
    const MTLDepthStencilState* ds = state.depthStencil;
    const MTLDepthStencilState::Face* face = t.face;
    uint8_t* stencil = target.stencil ? target.stencil + at : nullptr;
    const bool stencilTest = stencil && face && face->present;
    auto updateStencil = [&](MTLStencilOperation op) {
      if (!stencilTest) return;
      // Bits outside the write mask keep their old value: 0xF0 stored, 0x35 computed and a mask of
      // 0x0F leave 0xF5.
      const uint8_t updated = StencilOp(op, *stencil, t.reference);
      *stencil = uint8_t((*stencil & ~face->writeMask) | (updated & face->writeMask));
    };
    // The reference is the left operand and the stored value the right, both cut to the read mask.
    if (stencilTest &&
        !MTLCompare(face->compare, uint8_t(t.reference & face->readMask), uint8_t(*stencil & face->readMask))) {
      updateStencil(face->fail);
      return;
    }
    // Needs no perspective correction, since toWindow has already divided z by w and the quotient
    // is linear on screen.
    const float z = a.z * la + b.z * lb + c.z * lc;
    float* depth = target.depth ? target.depth + at : nullptr;
    if (depth && ds && !MTLCompare(ds->depthCompareFunction, z, *depth)) {
      // Without a face there is no stencil test and updateStencil does nothing; the condition
      // merely avoids reading through a null face.
      updateStencil(face ? face->depthFail : MTLStencilOperationKeep);
      return;
    }
    float color[4] = {0, 0, 0, 1};
    if (fragment && fragment->fragment) {
      float varyings[kMTLKernelVaryings][4], row[kMTLKernelVaryings][4], column[kMTLKernelVaryings][4];
      t.Interpolate(weights, t.varying, varyings);
      MTLKernelResources& r = fragmentResources;
      // The kernel sees the pixel centre, so pixel 3 has position 3.5. The fourth component is
      // 1/w, not w.
      r.position[0] = float(x) + 0.5f, r.position[1] = float(y) + 0.5f, r.position[2] = z;
      r.position[3] = a.invW * la + b.invW * lb + c.invW * lc;
      if (fragment->derivatives) {
        // The quad's other pixels, even columns and rows pairing with the odd ones after them.
        const int64_t dx = (x ^ 1) - x, dy = (y ^ 1) - y;
        // Column 6 pairs with 7 (dx = 1) and column 7 with 6 (dx = -1), so both see the same two
        // columns; rowStep passes on the sign. The neighbour may lie outside the triangle, where a
        // weight can be negative.
        t.Interpolate(t.At(wa + t.edgeA.stepX * dx, wb + t.edgeB.stepX * dx), Triangle::kEveryVarying, row);
        t.Interpolate(t.At(wa + t.edgeA.stepY * dy, wb + t.edgeB.stepY * dy), Triangle::kEveryVarying, column);
        r.quadRow = &row, r.quadColumn = &column;
        r.rowStep = float(dx), r.columnStep = float(dy);
      }
      // A kernel that returns false discards the fragment, so this has to come before the stencil
      // pass operation and the depth write.
      if (!fragment->fragment(varyings, r, color)) return;
    }
    updateStencil(face ? face->pass : MTLStencilOperationKeep);
    if (depth && ds && ds->depthWriteEnabled) *depth = z;
    if (target.color && fragment && fragment->fragment)
      writeColor(pipeline.colorAttachments[0], target.color + at * target.colorBytes, color);
  }
};

uint8_t* AttachmentBytes(const DrawState::Attachment& a) {
  return a.texture ? a.texture->levelBytes(a.level, a.slice) : nullptr;
}

}  // namespace

// Checks what the draw needs first and returns without drawing if a part is missing, then
// assembles and rasterises the triangles one after another in the caller's thread.
void MTLRasterize(DrawState& state, const MTLRenderPipelineState& pipeline, MTLPrimitiveType type, uint64_t count,
                  const void* indices, MTLIndexType indexType, uint64_t first) {
  const MTLKernel* vertexKernel = pipeline.vertexKernel;
  if (!vertexKernel || !vertexKernel->vertex) return;
  if (type != MTLPrimitiveTypeTriangle && type != MTLPrimitiveTypeTriangleStrip) return;

  // The target: the first attachment that has a texture gives the size.
  Target target;
  const DrawState::Attachment* sized = state.color[0].texture  ? &state.color[0]
                                       : state.depth.texture   ? &state.depth
                                       : state.stencil.texture ? &state.stencil
                                                               : nullptr;
  if (!sized) return;
  target.width = sized->texture->levelWidth(sized->level);
  target.height = sized->texture->levelHeight(sized->level);
  // An attachment of another size is left out, because Shade uses a single pixel index, based on
  // the target's width, for all three.
  auto sameSize = [&](const DrawState::Attachment& a) {
    return a.texture && a.texture->levelWidth(a.level) == target.width &&
           a.texture->levelHeight(a.level) == target.height;
  };
  // The writer is chosen by the pipeline's format, so it may touch the texture just when the two
  // formats agree.
  if (sameSize(state.color[0]) && pipeline.colorAttachments[0].pixelFormat == state.color[0].texture->pixelFormat()) {
    target.color = AttachmentBytes(state.color[0]);
    target.colorBytes = MTLPixelFormatBytesPerPixel(state.color[0].texture->pixelFormat());
    if (target.colorBytes == 0) target.color = nullptr;
  }
  if (sameSize(state.depth) && state.depth.texture->pixelFormat() == MTLPixelFormatDepth32Float)
    target.depth = reinterpret_cast<float*>(AttachmentBytes(state.depth));
  if (sameSize(state.stencil) && state.stencil.texture->pixelFormat() == MTLPixelFormatStencil8)
    target.stencil = AttachmentBytes(state.stencil);

  const MTLViewport& vp = state.viewport;
  const MTLScissorRect& sc = state.scissor;
  const int64_t w = int64_t(target.width), h = int64_t(target.height);
  // The box is where target, viewport and scissor overlap, with the viewport widened to whole
  // pixels. An origin of 10.5 and width of 20, a scissor from 0 to 25 and a target 64 wide give
  // columns 10 up to min(64, 31, 25) = 25.
  const int64_t minX = std::max<int64_t>({0, int64_t(std::floor(vp.originX)), int64_t(sc.x)});
  const int64_t minY = std::max<int64_t>({0, int64_t(std::floor(vp.originY)), int64_t(sc.y)});
  const int64_t maxX = std::min<int64_t>({w, int64_t(std::ceil(vp.originX + vp.width)), int64_t(sc.x + sc.width)});
  const int64_t maxY = std::min<int64_t>({h, int64_t(std::ceil(vp.originY + vp.height)), int64_t(sc.y + sc.height)});
  if (minX >= maxX || minY >= maxY) return;

  Resources resources;
  // Buffer slot 0 serves as the kernel's constants, for the vertex and the fragment stage alike.
  resources.vertex = ResourcesOf(state.vertexBuffers[0], state.vertexTextures, state.vertexSamplers);
  resources.fragment = ResourcesOf(state.fragmentBuffers[0], state.fragmentTextures, state.fragmentSamplers);
  resources.vertex.variant = vertexKernel->variant;
  // Set before raster is built, as raster takes its own copy of the fragment resources. A pipeline
  // without a fragment kernel can still write depth and stencil.
  if (pipeline.fragmentKernel) resources.fragment.variant = pipeline.fragmentKernel->variant;
  Raster raster{state,
                pipeline,
                pipeline.fragmentKernel,
                resources.fragment,
                target,
                minX,
                minY,
                maxX,
                maxY,
                ColorWriterOf(pipeline.colorAttachments[0])};

  // Maps a position in the draw to a vertex number. first counts for draws without indices alone,
  // and an index type other than UInt16 is read as 32 bits.
  auto indexAt = [&](uint64_t i) -> uint64_t {
    if (!indices) return first + i;
    if (indexType == MTLIndexTypeUInt16) {
      uint16_t v;
      std::memcpy(&v, static_cast<const uint8_t*>(indices) + 2 * i, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(indices) + 4 * i, 4);
    return v;
  };
  auto shadeVertex = [&](uint64_t i) {
    return ToClip(RunVertex(state, pipeline, *vertexKernel, resources.vertex, indexAt(i)));
  };
  // Expects a clipped vertex, whose w is at least about kMinW. The positions are worked out in
  // double before they are rounded to 1/256 pixel.
  auto toWindow = [&](const ClipVertex& c) {
    WindowVertex v;
    const float invW = 1.0f / c.v[3];
    const double nx = double(c.v[0]) * invW, ny = double(c.v[1]) * invW, nz = double(c.v[2]) * invW;
    v.x = std::llround((vp.originX + (nx + 1.0) * 0.5 * vp.width) * 256.0);
    // Clip space has y upwards and the window downwards: ny = 1 lands on the viewport's top edge
    // and ny = -1 at its bottom.
    v.y = std::llround((vp.originY + (1.0 - ny) * 0.5 * vp.height) * 256.0);
    v.z = float(vp.znear + nz * (vp.zfar - vp.znear));
    v.invW = invW;
    for (int k = 0; k < 4 * kMTLKernelVaryings; ++k) v.varyings[k] = c.v[4 + k] * invW;
    return v;
  };
  ClipPolygon polygon;
  auto triangle = [&](const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    ClipTriangle(a, b, c, polygon);
    // Nothing is left after clipping, or too little to have an area.
    if (polygon.size < 3) return;
    const WindowVertex origin = toWindow(polygon.v[0]);
    WindowVertex previous = toWindow(polygon.v[1]);
    // Splits the convex polygon into a fan around its first vertex: four vertices give (0, 1, 2)
    // and (0, 2, 3). The pieces keep the polygon's winding, so culling treats them alike.
    for (size_t i = 2; i < polygon.size; ++i) {
      const WindowVertex next = toWindow(polygon.v[i]);
      raster.Fill(origin, previous, next);
      previous = next;
    }
  };

  if (type == MTLPrimitiveTypeTriangle) {
    // Vertices left over at the end are dropped: a count of 7 draws from 0 and 3 and stops at 6.
    // Written as i + 2 < count because count - 2 would wrap around for a count below 2.
    for (uint64_t i = 0; i + 2 < count; i += 3) triangle(shadeVertex(i), shadeVertex(i + 1), shadeVertex(i + 2));
  } else if (count >= 3) {
    ClipVertex v0 = shadeVertex(0), v1 = shadeVertex(1);
    for (uint64_t i = 2; i < count; ++i) {
      const ClipVertex v2 = shadeVertex(i);
      // Four vertices give (0, 1, 2) and then (2, 1, 3). Without the exchange every second
      // triangle would face the other way and be culled wrongly.
      if (i % 2 == 0)
        triangle(v0, v1, v2);
      else
        triangle(v1, v0, v2);  // odd triangles keep the strip's winding
      v0 = v1;
      v1 = v2;
    }
  }
}
