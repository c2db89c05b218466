// One frame of 500 animated toolkit sprites (each animator stepped to its next frame, so every
// sprite rewrites its mesh's positions, texture coordinates and bounds through the managed
// mesh wrappers, then every sprite's renderer submits its draw on the null device, uploading
// the changed mesh) against the same 500 quads written straight into one dynamic vertex
// buffer and drawn with one call on the same device, in the same run. Then a 1000-character
// text mesh re-laid out after a text change (glyph quads, tint and the mesh's arrays) against
// the same quads written straight from a glyph table, and kerning lookups through the font's
// pair index against a walk over its 500 pairs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Game/Toolkits/Sprites/PlivSpriteAnimation.h"
#include "Game/Toolkits/Sprites/PlivTextMesh.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Mesh.h"
#include "Managed/Engine/Texture.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
namespace VE = VeltoEngine;
// Four corners per sprite gives 500 * 4 = 2000 vertices, which the 16-bit indices of
// BM_QuadsIntoOneVertexBuffer can address. That holds up to 16384 sprites.
constexpr int32_t kSprites = 500;
// Eight frames of 32 pixels fill the 256-pixel texture width exactly. The direct version divides
// by the same 256, so frame count, frame width and texture width have to change together.
constexpr int32_t kFrames = 8;

// One interleaved corner of 24 bytes: position at byte 0, texture coordinates at 12, packed colour
// at 20. BM_QuadsIntoOneVertexBuffer repeats these offsets as literals in its channel layout, so
// reordering or adding a field means editing them too.
struct QuadVertex {
  float x, y, z, u, v;
  uint32_t colour;
};

Pliv::PlivSpriteCollectionData* MakeCollection() {
  auto* names = ManagedArrayOf<ManagedString*>::New(kFrames);
  auto* regions = ManagedArrayOf<VE::Rect>::New(kFrames);
  auto* anchors = ManagedArrayOf<VE::Vector2>::New(kFrames);
  // Frame i covers x from 32 * i to 32 * i + 32, so frame 7 ends at 256, the texture's right edge.
  // The anchor (16, 16) is the middle of each region, which gives all frames quads of the same
  // extent.
  for (int32_t i = 0; i < kFrames; ++i) {
    (*names)[size_t(i)] = MakeManagedString(("f" + std::to_string(i)).c_str());
    (*regions)[size_t(i)] = VE::Rect{float(32 * i), 0, 32, 32};
    (*anchors)[size_t(i)] = VE::Vector2{16, 16};
  }
  auto* texture = RuntimeApi::New<VE::Texture2D>(256, 32);
  return Pliv::PlivSpriteCollectionData::CreateFromTextureRegions(texture, Pliv::PlivCollectionSize::Standard(), names,
                                                                  regions, anchors);
}

// All objects, clips and libraries are built before the timed loop, which holds only stepping and
// drawing. The sprites share one collection, but each has its own clip, library and animator.
void BM_AnimatedToolkitSprites(benchmark::State& state) {
  Pliv::PlivSpriteCollectionData* collection = MakeCollection();
  std::vector<Pliv::PlivSpriteAnimator*> animators;
  std::vector<MeshRenderer*> renderers;
  for (int32_t i = 0; i < kSprites; ++i) {
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Sprite"));
    Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteTo(object, collection, i % kFrames);
    // The native renderer is taken from its managed wrapper once here, so the timed loop calls it
    // directly. The cast is unchecked and relies on the sprite's cached renderer being a mesh
    // renderer.
    renderers.push_back(static_cast<MeshRenderer*>(sprite->GetCachedRenderer()->NativePointer()));
    auto* clip = RuntimeApi::New<Pliv::PlivClip>();
    // This rate is paired with the 1/60 second step in the timed loop: 60 * 1/60 is one clip frame
    // per iteration. At 30 a sprite would reach a new frame only every second iteration, and less
    // mesh work would be measured.
    clip->frameRate = 60.0f;
    clip->frames = ManagedArrayOf<Pliv::PlivClipFrame*>::New(kFrames);
    for (int32_t f = 0; f < kFrames; ++f) {
      auto* frame = RuntimeApi::New<Pliv::PlivClipFrame>();
      frame->collection = collection;
      frame->spriteIndex = f;
      (*clip->frames)[size_t(f)] = frame;
    }
    auto* library = object->AddComponentGeneric<Pliv::PlivSpriteAnimation>();
    library->clips = ManagedArrayOf<Pliv::PlivClip*>::New(1);
    (*library->clips)[0] = clip;
    auto* animator = object->AddComponentGeneric<Pliv::PlivSpriteAnimator>();
    animator->SetLibrary(library);
    animator->Play(clip);
    animators.push_back(animator);
  }
  GfxDevice& device = *GetMainGfxDevice();
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputPosition, kShaderChannelVertex);
  inputs.Assign(kVertexInputColor, kShaderChannelColor);
  inputs.Assign(kVertexInputTexCoord0, kShaderChannelTexCoord0);
  // One frame at 60 frames per second: every sprite moves on by one frame and is drawn.
  for (auto _ : state) {
    for (Pliv::PlivSpriteAnimator* animator : animators) animator->Advance(1.0f / 60.0f);
    // Clearing the statistics in each iteration makes the draw counter read after the loop
    // describe the last frame alone, not a sum that grows with the iteration count.
    device.GetFrameStats().ClearFrame();
    device.BeginFrame();
    for (MeshRenderer* renderer : renderers) {
      // The matrix is device state that the following draw uses, so it has to be set again before
      // each renderer's own draw.
      device.SetWorldMatrix(renderer->GetTransformInfo().worldMatrix);
      renderer->Render(0, inputs);
    }
    device.EndFrame();
  }
  state.counters["draws"] = double(device.GetFrameStats().GetCounters().deviceDrawCalls);
  // Counting sprites, not frames, makes the rate comparable with the two other sprite benchmarks,
  // which count the same 500 items per iteration.
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_AnimatedToolkitSprites)->Unit(benchmark::kMicrosecond);

// What the rules of the sprite's own mesh and renderer alone ask of the frame above: each of the
// 500 sprites' meshes handed its next frame's positions and coordinates through the mesh
// wrappers with its bounds (the mesh told its users each time), then each sprite's renderer
// drawing its mesh alone on the null device with its upload, without the animator and the
// sprite's own work.
void BM_SpriteMeshesRewrittenAndDrawn(benchmark::State& state) {
  Pliv::PlivSpriteCollectionData* collection = MakeCollection();
  std::vector<VE::Mesh*> meshes;
  std::vector<MeshRenderer*> renderers;
  std::vector<int32_t> shown;
  for (int32_t i = 0; i < kSprites; ++i) {
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Sprite"));
    Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteTo(object, collection, i % kFrames);
    renderers.push_back(static_cast<MeshRenderer*>(sprite->GetCachedRenderer()->NativePointer()));
    meshes.push_back(sprite->spriteMesh);
    shown.push_back(i % kFrames);
  }
  // One box serves every mesh and frame because all regions are 32 x 32 with a centred anchor.
  // Frames of different sizes would need their own bounds here.
  const VE::Bounds bounds = meshes[0]->get_bounds();
  GfxDevice& device = *GetMainGfxDevice();
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputPosition, kShaderChannelVertex);
  inputs.Assign(kVertexInputColor, kShaderChannelColor);
  inputs.Assign(kVertexInputTexCoord0, kShaderChannelTexCoord0);
  for (auto _ : state) {
    // All meshes are rewritten before the first draw, the same order as in
    // BM_AnimatedToolkitSprites, where every animator steps before any renderer runs.
    for (size_t i = 0; i < meshes.size(); ++i) {
      // The index moves on before it is used and wraps from 7 to 0, so each iteration hands every
      // mesh texture coordinates other than those it already holds.
      const int32_t f = shown[i] = (shown[i] + 1) % kFrames;
      Pliv::PlivSpriteEntry* entry = (*collection->entries)[size_t(f)];
      meshes[i]->set_vertices(entry->positions);
      meshes[i]->set_uv(entry->uvs);
      meshes[i]->set_bounds(bounds);
    }
    device.GetFrameStats().ClearFrame();
    device.BeginFrame();
    for (MeshRenderer* renderer : renderers) {
      device.SetWorldMatrix(renderer->GetTransformInfo().worldMatrix);
      renderer->Render(0, inputs);
    }
    device.EndFrame();
  }
  state.counters["draws"] = double(device.GetFrameStats().GetCounters().deviceDrawCalls);
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SpriteMeshesRewrittenAndDrawn)->Unit(benchmark::kMicrosecond);

// The lower bound for the sprite frame: corners are copied from a small table into one array,
// uploaded once and drawn with a single call. Indices, layout and declaration never change, so
// they are prepared outside the timed loop.
void BM_QuadsIntoOneVertexBuffer(benchmark::State& state) {
  // The same frames' corners and coordinates, looked up and written for every sprite.
  struct Frame {
    float positions[4][3];
    float uvs[4][2];
  };
  std::vector<Frame> frames(kFrames);
  for (int32_t f = 0; f < kFrames; ++f)
    for (int32_t c = 0; c < 4; ++c) {
      // Bit 0 of the corner number picks left or right and bit 1 picks bottom or top: corner 1 is
      // (0.16, -0.16), corner 2 is (-0.16, 0.16). The index pattern below depends on this
      // numbering.
      frames[size_t(f)].positions[c][0] = c % 2 ? 0.16f : -0.16f;
      frames[size_t(f)].positions[c][1] = c / 2 ? 0.16f : -0.16f;
      frames[size_t(f)].positions[c][2] = 0;
      // Pixels become a fraction of the 256-pixel texture: frame 3 runs from 96 / 256 = 0.375 on
      // the left to 128 / 256 = 0.5 on the right.
      frames[size_t(f)].uvs[c][0] = (32.0f * float(f) + (c % 2 ? 32.0f : 0.0f)) / 256.0f;
      frames[size_t(f)].uvs[c][1] = c / 2 ? 1.0f : 0.0f;
    }
  std::vector<QuadVertex> buffer(size_t(kSprites) * 4);
  std::vector<uint16_t> indices(size_t(kSprites) * 6);
  for (int32_t i = 0; i < kSprites; ++i) {
    const uint16_t b = uint16_t(i * 4);
    // The two triangles share the diagonal from corner 0 to corner 3 and both run clockwise with y
    // up. For sprite 1 the indices are 4, 7, 5 and 6, 7, 4.
    const uint16_t quad[6] = {b, uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), b};
    std::copy(quad, quad + 6, indices.begin() + i * 6);
  }
  GfxDevice& device = *GetMainGfxDevice();
  GfxBuffer* vertexBuffer = device.CreateVertexBuffer();
  GfxBuffer* indexBuffer = device.CreateIndexBuffer();
  device.UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, uint32_t(indices.size() * sizeof(uint16_t)),
                      indices.data(), 0);
  // The empty braces zero the channels that are not filled in below, so only position, texture
  // coordinates and colour are described.
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  layout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
  layout.channels[kShaderChannelColor] = {0, 20, kChannelFormatColor, 4};
  VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
  VertexStreamSource stream;
  stream.buffer = vertexBuffer;
  stream.stride = sizeof(QuadVertex);
  // A single range spans the whole batch, 3000 indices over 2000 vertices, which is what lets one
  // draw call cover all sprites.
  DrawBuffersRange range;
  range.indexCount = uint32_t(indices.size());
  range.vertexCount = uint32_t(buffer.size());
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputPosition, kShaderChannelVertex);
  inputs.Assign(kVertexInputColor, kShaderChannelColor);
  inputs.Assign(kVertexInputTexCoord0, kShaderChannelTexCoord0);
  const Matrix4x4f identity = Matrix4x4f::identity;
  std::vector<int32_t> shown(kSprites);
  for (int32_t i = 0; i < kSprites; ++i) shown[size_t(i)] = i % kFrames;
  for (auto _ : state) {
    for (int32_t i = 0; i < kSprites; ++i) {
      const int32_t f = shown[size_t(i)] = (shown[size_t(i)] + 1) % kFrames;
      const Frame& frame = frames[size_t(f)];
      for (int32_t c = 0; c < 4; ++c)
        buffer[size_t(i) * 4 + size_t(c)] = {frame.positions[c][0], frame.positions[c][1], frame.positions[c][2],
                                             frame.uvs[c][0],       frame.uvs[c][1],       0xffffffffu};
    }
    device.GetFrameStats().ClearFrame();
    device.BeginFrame();
    // All 2000 vertices, 48000 bytes, are uploaded in each iteration, after the CPU copy is
    // complete and before the draw that reads the buffer.
    device.UpdateBuffer(vertexBuffer, kGfxBufferUsageDynamic, 0, uint32_t(buffer.size() * sizeof(QuadVertex)),
                        buffer.data(), 0);
    // One identity matrix serves the whole batch, since the corners are used as written. The
    // per-renderer benchmarks set a matrix 500 times instead.
    device.SetWorldMatrix(identity);
    device.DrawFromBuffers(indexBuffer, &stream, 1, &range, 1, declaration, inputs);
    device.EndFrame();
  }
  state.counters["draws"] = double(device.GetFrameStats().GetCounters().deviceDrawCalls);
  // Both buffers were created by this function and are released here, once the last frame that
  // draws from them has ended.
  device.DeleteBuffer(vertexBuffer);
  device.DeleteBuffer(indexBuffer);
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_QuadsIntoOneVertexBuffer)->Unit(benchmark::kMicrosecond);

constexpr int32_t kTextLength = 1000;
// 500 pairs are 19 full rounds of 26 first letters plus 6 more, so every lower-case letter is
// paired with each of 'A' to 'S', and 'T' only with 'a' to 'f'. TextOf draws its capitals from
// those 19 letters, so lower this count and some of its pairs drop out.
constexpr int32_t kKerningPairs = 500;

Pliv::PlivFontData* MakeFont() {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Font"));
  auto* font = object->AddComponentGeneric<Pliv::PlivFontData>();
  font->lineAdvance = 1;
  font->glyphs = ManagedArrayOf<Pliv::PlivGlyph*>::New(128);
  // The table is indexed by character code, one glyph for each code from 0 to 127.
  for (int32_t c = 0; c < 128; ++c) {
    auto* g = RuntimeApi::New<Pliv::PlivGlyph>();
    g->cornerA = VE::Vector3{0, 1, 0};
    g->cornerB = VE::Vector3{0.8f, 0, 0};
    // The glyphs lie in a grid of 16 columns and 8 rows. 'A' is code 65, so column 1 and row 4:
    // its cell starts at u = 1/16, v = 4/8.
    g->texCornerA = VE::Vector3{float(c % 16) / 16, float(c / 16) / 8, 0};
    g->texCornerB = VE::Vector3{float(c % 16 + 1) / 16, float(c / 16 + 1) / 8, 0};
    g->advanceWidth = 1;
    (*font->glyphs)[size_t(c)] = g;
  }
  // Pairs over the letters, none repeated; the text's pairs are among them.
  font->kerningPairs = ManagedArrayOf<Pliv::PlivKerningPair*>::New(kKerningPairs);
  for (int32_t i = 0; i < kKerningPairs; ++i) {
    auto* pair = RuntimeApi::New<Pliv::PlivKerningPair>();
    // The first letter changes fastest: pair 0 is "aA", pair 27 is "bB", pair 499 is "fT". The i /
    // 676 term stays 0 for 500 pairs and would shift the second code to keep pairs distinct past
    // 676.
    pair->firstCode = 'a' + i % 26;
    pair->secondCode = 'A' + i / 26 % 26 + (i / 676) * 26;
    pair->offset = -0.01f * float(i % 7);
    (*font->kerningPairs)[size_t(i)] = pair;
  }
  // The shader is looked up by name, so main has to have added "Sprites/Default" to the script
  // mapper before a benchmark builds a font.
  auto* material = RuntimeApi::New<VE::Material>(VE::Shader::Find(MakeManagedString("Sprites/Default")));
  font->material = material;
  return font;
}

// Lower-case and capital letters alternate: shift 0 begins "aBcD", shift 1 begins "bCdE". The two
// shifts differ at every position, so switching between them changes each glyph.
std::string TextOf(int32_t length, int32_t shift) {
  std::string text;
  for (int32_t i = 0; i < length; ++i)
    text.push_back(i % 2 ? char('A' + (i + shift) % 19) : char('a' + (i + shift) % 26));
  return text;
}

void BM_TextMeshRebuild_1000(benchmark::State& state) {
  Pliv::PlivFontData* font = MakeFont();
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Text"));
  auto* text = object->AddComponentGeneric<Pliv::PlivTextMesh>();
  text->set_Font(font);
  text->set_MaxGlyphs(kTextLength);
  // Both strings are made up front, which keeps their construction out of the measured time.
  ManagedString* texts[2] = {MakeManagedString(TextOf(kTextLength, 0)), MakeManagedString(TextOf(kTextLength, 1))};
  text->set_Text(texts[0]);
  // The first text is set and flushed before timing starts, so the initial build of the mesh is
  // not counted.
  Pliv::PlivTextMesh::FlushPending();
  int32_t frame = 0;
  for (auto _ : state) {
    // The first iteration selects text 1 while text 0 is on display, and they alternate from
    // there. Each iteration therefore brings a real change of text.
    text->set_Text(texts[++frame & 1]);
    Pliv::PlivTextMesh::FlushPending();
  }
  state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(BM_TextMeshRebuild_1000)->Unit(benchmark::kMicrosecond);

void BM_TextQuadsDirect_1000(benchmark::State& state) {
  struct Glyph {
    float x0, y0, x1, y1, u0, v0, u1, v1, advance;
  };
  std::vector<Glyph> glyphs(128);
  // The same numbers as the glyphs of MakeFont: corners (0, 1) and (0.8, 0), the 16 by 8 grid and
  // an advance of 1. Change both together, or the two text benchmarks no longer lay out the same
  // quads.
  for (int32_t c = 0; c < 128; ++c)
    glyphs[size_t(c)] = {
        0, 1, 0.8f, 0, float(c % 16) / 16, float(c / 16) / 8, float(c % 16 + 1) / 16, float(c / 16 + 1) / 8, 1};
  const std::string texts[2] = {TextOf(kTextLength, 0), TextOf(kTextLength, 1)};
  std::vector<QuadVertex> buffer(size_t(kTextLength) * 4);
  int32_t frame = 0;
  for (auto _ : state) {
    const std::string& text = texts[++frame & 1];
    float pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      // The cast to an unsigned byte prevents a negative index where char is signed, and the mask
      // keeps the result within the 128 table entries.
      const Glyph& g = glyphs[size_t(uint8_t(text[i])) & 127];
      QuadVertex* q = &buffer[i * 4];
      // Corners are written top left, top right, bottom left, bottom right. The third glyph starts
      // at pen 2, so it spans x from 2.0 to 2.8 and fills vertices 8 to 11. The pen moves by the
      // advance alone, with no kerning lookup.
      q[0] = {pen + g.x0, g.y0, 0, g.u0, g.v0, 0xffffffffu};
      q[1] = {pen + g.x1, g.y0, 0, g.u1, g.v0, 0xffffffffu};
      q[2] = {pen + g.x0, g.y1, 0, g.u0, g.v1, 0xffffffffu};
      q[3] = {pen + g.x1, g.y1, 0, g.u1, g.v1, 0xffffffffu};
      pen += g.advance;
    }
    // Nothing reads the buffer afterwards. Exposing its address and then clobbering memory obliges
    // the compiler to carry out the vertex writes in every iteration.
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(BM_TextQuadsDirect_1000)->Unit(benchmark::kMicrosecond);

// What the mesh's rules alone ask of the rebuild above: the 4000 positions and coordinates
// handed to the mesh through its wrappers (each copied into the mesh's vertex channels) and
// its bounds recalculated (the whole mesh's, then each submesh's over its 6000 indices), as
// the text mesh does after laying out its glyphs.
void BM_TextMeshArraysIntoMesh_1000(benchmark::State& state) {
  constexpr int32_t kVertices = kTextLength * 4;
  auto* positions = ManagedArrayOf<VE::Vector3>::New(kVertices);
  auto* uvs = ManagedArrayOf<VE::Vector2>::New(kVertices);
  auto* triangles = ManagedArrayOf<int32_t>::New(kTextLength * 6);
  for (int32_t i = 0; i < kTextLength; ++i) {
    for (int32_t c = 0; c < 4; ++c) {
      (*positions)[size_t(i * 4 + c)] = VE::Vector3{float(i) + (c % 2 ? 0.8f : 0.0f), c / 2 ? 0.0f : 1.0f, 0};
      (*uvs)[size_t(i * 4 + c)] = VE::Vector2{float(c % 2), float(c / 2)};
    }
    // The triangles share the edge between corners 1 and 2. Glyph 1 gets indices 4, 5, 6 and 6, 5,
    // 7.
    const int32_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (int32_t k = 0; k < 6; ++k) (*triangles)[size_t(i * 6 + k)] = i * 4 + quad[k];
  }
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  mesh->set_vertices(positions);
  mesh->set_uv(uvs);
  // Triangles are set last, when the 4000 vertices their indices refer to are already in the mesh.
  // They stay the same in the timed loop, as moving corners does not alter which vertices form a
  // glyph.
  mesh->set_triangles(triangles);
  int32_t frame = 0;
  for (auto _ : state) {
    // A glyph's corner moves each round, as a changed text moves them.
    (*positions)[0].x = float(++frame & 1);
    mesh->set_vertices(positions);
    mesh->set_uv(uvs);
    mesh->RecalculateBounds();
    // Writing back the box just read leaves its value as it was. The pair of calls is there for
    // its cost.
    VE::Bounds bounds = mesh->get_bounds();
    mesh->set_bounds(bounds);
  }
  state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(BM_TextMeshArraysIntoMesh_1000)->Unit(benchmark::kMicrosecond);

// The kerning of every neighbouring pair of a 1000-character text.
template <bool kIndexed>
void KerningOfText(benchmark::State& state) {
  Pliv::PlivFontData* font = MakeFont();
  const std::string text = TextOf(kTextLength, 0);
  for (auto _ : state) {
    float total = 0;
    // Even positions pair a lower-case letter with a capital and are in the font's table; odd ones
    // start with a capital and are not. Of the 999 lookups, 500 find an entry and 499 do not, so
    // both outcomes weigh on the result.
    for (size_t i = 0; i + 1 < text.size(); ++i)
      total += kIndexed ? font->KerningOffset(text[i], text[i + 1]) : font->KerningOffsetByScan(text[i], text[i + 1]);
    // The sum is otherwise unused, and handing it over keeps the lookups from being optimised
    // away.
    benchmark::DoNotOptimize(total);
  }
  // A text of 1000 characters has 999 neighbouring pairs, hence the minus one.
  state.SetItemsProcessed(state.iterations() * (kTextLength - 1));
}
void BM_KerningIndex_500(benchmark::State& state) { KerningOfText<true>(state); }
void BM_KerningScan_500(benchmark::State& state) { KerningOfText<false>(state); }
BENCHMARK(BM_KerningIndex_500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KerningScan_500)->Unit(benchmark::kMicrosecond);

}  // namespace

// A hand-written main is needed because the benchmarks create managed objects and fetch the main
// device, so runtime, classes, device and shader must be in place before RunSpecifiedBenchmarks.
int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"SpriteToolkitBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  // Class registration and the object model come before the first CreateObjectFromClassID below,
  // which creates objects by their class identifier.
  RegisterPlayerClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  // BM_AnimatedToolkitSprites and its counterparts fetch this device through GetMainGfxDevice and
  // dereference it unchecked, so it is set before they run and destroyed only after the last one.
  SetMainGfxDevice(CreateGfxDeviceNull());
  GetScriptingManager();
  // The sprite shader the run-time collection finds by name.
  static constexpr char kShaderText[] =
      "Shader \"Sprites/Default\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} } SubShader { Pass { "
      "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";
  auto* shader = static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // The length leaves out the terminating zero that sizeof counts for a character array.
  shader->SetScriptText(kShaderText, sizeof kShaderText - 1);
  Object* mapper = CreateObjectFromClassID(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  mapper->ResetToDefaults();
  // The mapper goes into its manager slot before any benchmark looks up a shader by name.
  SetManagerInSlot(kScriptMapperSlot, static_cast<GameManager*>(mapper));
  // This name has to match, letter for letter, the one MakeFont passes to Shader::Find.
  static_cast<ScriptMapper*>(mapper)->AddShader(shader->GetInstanceID(), "Sprites/Default");
  // Initialize removes the library's own flags from argc and argv. Whatever remains is unknown, so
  // the next line reports it and ends the program with 1 before anything is measured.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyMainGfxDevice();
  return 0;
}
