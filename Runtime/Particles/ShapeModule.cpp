// Sections: sampling helpers; the module; mesh sources and the triangle table; placing particles;
// procedural bounds.

#include "Runtime/Particles/ShapeModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/AngleConstants.h"
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Skinning/SkinMeshInfo.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleMeshGeometry.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

// --- sampling helpers ----------------------------------------------------------------------------

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Runs backwards through the circle: 0 gives a full turn, 0.25 three quarters of a turn, and
// values near 1 an angle near 0.
float Phi(float u) { return (1.0f - u) * kTwoPi; }
Vector3f DiscPoint(float r, float phi) { return Vector3f(r * std::cos(phi), r * std::sin(phi), 0.0f); }
// Picking z evenly in -1..1 spreads points evenly over the sphere's surface, because equal slices
// of z have equal area. An input u1 of 0 gives the pole at z = 1, and 0.5 gives the equator.
// Inputs must lie in 0..1 or the square root gets a negative argument.
Vector3f SpherePoint(float u1, float u2) {
  const float z = 1.0f - 2.0f * u1;
  const float phi = Phi(u2);
  const float s = std::sqrt(1.0f - z * z);
  return Vector3f(s * std::cos(phi), s * std::sin(phi), z);
}
Vector3f RimPoint(float u) {
  Vector3f q(std::cos(Phi(u)), std::sin(Phi(u)), 0.0f);
  const float length = Magnitude(q);
  return length > 1e-5f ? q / length : q;
}
float Radians(float degrees) { return degrees / 360.0f * kTwoPi; }

ColorRGBA32 ToColor32(float r, float g, float b, float a) {
  // Clamping comes first so that the cast cannot overflow, and adding 0.5 rounds to nearest: 0.5
  // becomes 128.
  auto byte = [](float x) { return uint8_t(std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return ColorRGBA32(byte(r), byte(g), byte(b), byte(a));
}

// The finishing of a sample: random direction on request, scale, emission frame, speed, axis.
void ApplyToParticle(RandomState& random, const Matrix4x4f& m, const Vector3f& scale, ParticleStorage& particles,
                     size_t i, Vector3f p, Vector3f d, bool replaceDirection, bool computeAxes) {
  // The two extra numbers are drawn only on request, so switching random direction on shifts the
  // random sequence for the particles that follow.
  if (replaceDirection) {
    const float a = NextRandomFloat(random);
    const float b = NextRandomFloat(random);
    d = SpherePoint(a, b);
  }
  const float length = Magnitude(d);
  // A direction too short to normalise becomes zero, which leaves the particle without velocity
  // instead of dividing by almost nothing.
  d = length > 1e-5f ? d / length : Vector3f(0, 0, 0);
  // The scale is applied in shape space, before the emission matrix rotates the point; the
  // direction is not scaled by it.
  p = Vector3f(p.x * scale.x, p.y * scale.y, p.z * scale.z);
  const Vector3f t = m.GetPosition();
  // Subtracting the translation leaves only the offset from the emission origin. It is added to
  // the position the particle already has, so a start position set earlier is kept.
  const Vector3f o = m.MultiplyPoint3(p) - t;
  particles.position[i] += o;
  // Only the length of the existing velocity is used, as the start speed; its direction is
  // replaced by the sampled one. The speed must therefore be set before placement.
  const float speed = Magnitude(particles.velocity[i]);
  particles.velocity[i] = m.MultiplyVector3(d * speed);
  if (particles.usesAxisOfRotation && computeAxes) {
    // The axis is perpendicular to the direction within the xy plane. For a direction close to z,
    // such as (0, 0, 1), this is almost zero, so the position offset is tried next and then plain
    // y. The limit 0.01 is a squared length, so vectors up to 0.1 long count as too short.
    Vector3f axis(-d.y, d.x, 0.0f);
    if (double(axis.x) * axis.x + double(axis.y) * axis.y <= 0.01) {
      axis = Vector3f(-o.y, o.x, 0.0f);
      if (double(axis.x) * axis.x + double(axis.y) * axis.y <= 0.01) axis = Vector3f(0, 1, 0);
    }
    particles.axisOfRotation[i] = Normalize(axis);
  }
}

// The colour a renderer surface's submesh gives its triangles: the slot's material "_Color", else
// its "_TintColor", else white.
ColorRGBA32 SubmeshColor(const Renderer* renderer, uint32_t slot) {
  // Without a renderer, or for a submesh beyond the material slots, the colour is white, which
  // leaves particle colours unchanged when they are modulated.
  if (!renderer || int32_t(slot) >= renderer->GetMaterialCount()) return kOpaqueWhite32;
  Material* material = PPtr<Material>(renderer->GetMaterial(int32_t(slot))).Dereference();
  if (!material) return kOpaqueWhite32;
  static const int32_t colorID = FastPropertyName::IdForName("_Color");
  static const int32_t tintID = FastPropertyName::IdForName("_TintColor");
  const int32_t id = material->HasProperty(colorID) ? colorID : material->HasProperty(tintID) ? tintID : -1;
  if (id < 0) return kOpaqueWhite32;
  const Vector4f c = material->GetVector(id);
  return ToColor32(c.x, c.y, c.z, c.w);
}

}  // namespace

// --- the module ----------------------------------------------------------------------------------

ShapeModule::ShapeModule() : ParticleSystemModule(true), random(MakeSeededRandom(0)) {}

ShapeModule::~ShapeModule() {
  // However many holds were counted, the module owns a single reference to the mesh data, so one
  // release is enough.
  if (meshData) meshData->Release(kMemVertexData);
  delete skinRecord;
}

// Copies the settings together with the resolved mesh pointer, bounds and triangle table. The
// random state, the mesh data hold, the skin record and the list node stay this object's own:
// sharing the data pointer or the record would release them twice.
ShapeModule& ShapeModule::operator=(const ShapeModule& other) {
  if (this == &other) return *this;
  type = other.type;
  radius = other.radius;
  angle = other.angle;
  length = other.length;
  boxX = other.boxX;
  boxY = other.boxY;
  boxZ = other.boxZ;
  arc = other.arc;
  placementMode = other.placementMode;
  m_Mesh = other.m_Mesh;
  m_MeshRenderer = other.m_MeshRenderer;
  m_SkinnedMeshRenderer = other.m_SkinnedMeshRenderer;
  m_MeshMaterialIndex = other.m_MeshMaterialIndex;
  m_MeshNormalOffset = other.m_MeshNormalOffset;
  totalArea = other.totalArea;
  mesh = other.mesh;
  meshBounds = other.meshBounds;
  triangles = other.triangles;
  randomDirection = other.randomDirection;
  m_UseMeshMaterialIndex = other.m_UseMeshMaterialIndex;
  m_UseMeshColors = other.m_UseMeshColors;
  return *this;
}

void ShapeModule::CheckConsistency() {
  type = std::clamp<int32_t>(type, 0, 14);
  placementMode = std::clamp<int32_t>(placementMode, 0, 2);
  // The comparisons are written so that NaN fails them and falls to the lower bound: an angle of
  // 120 becomes 90, while NaN or -5 becomes 0.
  angle = angle > 0.0f ? std::min(angle, 90.0f) : 0.0f;
  radius = radius > 0.01f ? radius : 0.01f;
  length = length > 0.0f ? length : 0.0f;
  boxX = boxX > 0.0f ? boxX : 0.0f;
  boxY = boxY > 0.0f ? boxY : 0.0f;
  boxZ = boxZ > 0.0f ? boxZ : 0.0f;
  arc = arc > 0.0f ? std::min(arc, 360.0f) : 0.0f;
  // A stale pointer may refer to a mesh that is already deleted, so the submesh count is read only
  // while the mesh is current; ResolveMesh does the same clamping later.
  if (mesh && !meshStale) {
    const int32_t last = std::max<int32_t>(int32_t(mesh->GetSubMeshCount()) - 1, 0);
    m_MeshMaterialIndex = std::clamp(m_MeshMaterialIndex, 0, last);
  }
}

void ShapeModule::ResetSeed(const ParticleSystemMainSettings& settings) {
  // A non-zero seed gives a repeatable sequence; zero asks for a fresh automatic seed at each
  // reset.
  SeedRandom(random, settings.randomSeed != 0 ? settings.randomSeed : NextAutoRandomSeed());
}

void ShapeModule::OnLoadComplete(Object& owner, const ParticleSystemMainSettings& settings) {
  // The node leaves whatever list it is in before its owner is set, and ResolveMesh then links it
  // to the mesh it finds.
  meshUserNode.RemoveFromList();
  meshUserNode.SetOwner(&owner);
  ResolveMesh();
  ResetSeed(settings);
}

// --- mesh sources and the triangle table ---------------------------------------------------------

MeshRenderer* ShapeModule::ResolveMeshRenderer() const {
  return static_cast<MeshRenderer*>(m_MeshRenderer.Dereference());
}

SkinnedMeshRenderer* ShapeModule::ResolveSkinnedMeshRenderer() const {
  static_assert(kSkinnedMeshRendererClassID == 137, "the stored reference checks class 137");
  return static_cast<SkinnedMeshRenderer*>(m_SkinnedMeshRenderer.Dereference());
}

// Looks the mesh up again from the stored references, according to the shape type, and rebuilds
// everything derived from it. Pointer and bounds are reset first, so a missing renderer or mesh
// leaves empty bounds and an empty table and not those of the previous mesh.
void ShapeModule::ResolveMesh() {
  meshStale = false;
  const AABB empty(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
  mesh = nullptr;
  meshBounds = empty;
  if (type == kShapeMeshRendererSurface) {
    if (MeshRenderer* renderer = ResolveMeshRenderer()) {
      // For the two renderer shapes the bounds come from the renderer and not from the mesh
      // itself.
      mesh = renderer->GetCachedMesh();
      meshBounds = renderer->GetLocalAABB();
    }
  } else if (type == kShapeSkinnedMeshRendererSurface) {
    if (SkinnedMeshRenderer* renderer = ResolveSkinnedMeshRenderer()) {
      mesh = renderer->GetMesh();
      meshBounds = renderer->GetLocalAABB();
    }
  } else {
    mesh = static_cast<Mesh*>(m_Mesh.Dereference());
    if (mesh) meshBounds = mesh->GetBounds();
  }
  if (mesh) {
    // A node can be linked into one list at a time, so it has to leave the old mesh's list before
    // it joins the new one.
    meshUserNode.RemoveFromList();
    mesh->GetObjectList().push_front(meshUserNode);
    const int32_t last = std::max<int32_t>(int32_t(mesh->GetSubMeshCount()) - 1, 0);
    m_MeshMaterialIndex = std::clamp(m_MeshMaterialIndex, 0, last);
  }
  // Called without a mesh too, because the call is what clears the old table.
  BuildTriangleTable();
}

// Flattens the chosen submeshes into one list of triangles with area and colour, from which
// PlaceOnMesh draws. The table keeps vertex indices and not positions, so placement reads the
// vertices from the held mesh data.
void ShapeModule::BuildTriangleTable() {
  triangles.clear();
  totalArea = 0.0f;
  if (!mesh || mesh->GetSubMeshCount() == 0) return;
  const uint32_t vertexCount = mesh->GetVertexCount();
  dynamic_array<Vector3f> positions(kMemTempAlloc);
  positions.resize_uninitialized(vertexCount);
  if (vertexCount) mesh->GetVertices(positions.data());
  dynamic_array<int32_t> indices(kMemTempAlloc);
  const Renderer* renderer = nullptr;
  // The renderer is looked up only when mesh colours are wanted; with a null renderer SubmeshColor
  // answers white.
  if (m_UseMeshColors && type == kShapeMeshRendererSurface) renderer = ResolveMeshRenderer();
  if (m_UseMeshColors && type == kShapeSkinnedMeshRendererSurface) renderer = ResolveSkinnedMeshRenderer();
  for (uint32_t s = 0; s < mesh->GetSubMeshCount(); ++s) {
    // With a single submesh selected the others are skipped before their topology is checked, so a
    // line submesh elsewhere in the mesh does no harm.
    if (m_UseMeshMaterialIndex && int32_t(s) != m_MeshMaterialIndex) continue;
    const SubMesh& submesh = mesh->GetSubMeshFull(s);
    if (submesh.topology != kMeshTriangles && submesh.topology != kMeshTriangleStrip) {
      // One submesh of lines or points rejects the whole mesh, including triangles already
      // collected. The null pointer then makes PlaceNewParticles return early.
      mesh = nullptr;
      triangles.clear();
      totalArea = 0.0f;
      return;
    }
    // Strips come back as triangle lists without the degenerate triangles.
    mesh->GetIndicesChecked(indices, s);
    const ColorRGBA32 submeshColor = SubmeshColor(renderer, s);
    // Steps through whole triples; one or two leftover indices at the end are ignored.
    for (size_t k = 0; k + 2 < indices.size(); k += 3) {
      const int32_t a = indices[k], b = indices[k + 1], c = indices[k + 2];
      // Indices outside the vertex array are dropped because the area below reads positions
      // through them. Those above 0xFFFF are dropped because the table stores 16 bits: 70000 would
      // turn into 4464.
      if (a < 0 || b < 0 || c < 0 || uint32_t(a) >= vertexCount || uint32_t(b) >= vertexCount ||
          uint32_t(c) >= vertexCount || a > 0xFFFF || b > 0xFFFF || c > 0xFFFF)
        continue;
      EmitTriangle triangle;
      triangle.color = submeshColor;
      triangle.indices[0] = uint16_t(a);
      triangle.indices[1] = uint16_t(b);
      triangle.indices[2] = uint16_t(c);
      // Half the length of the cross product of two edges. Edges (2, 0, 0) and (0, 3, 0) give (0,
      // 0, 6) and so an area of 3.
      triangle.area = 0.5f * Magnitude(Cross(positions[b] - positions[a], positions[c] - positions[a]));
      totalArea += triangle.area;
      triangles.push_back(triangle);
    }
  }
  // Largest first, so the linear search in PlaceOnMesh tends to stop after few entries; the order
  // does not change a triangle's chance of being picked.
  std::sort(triangles.begin(), triangles.end(),
            [](const EmitTriangle& x, const EmitTriangle& y) { return x.area > y.area; });
}

// Until ResolveMesh has run, `mesh` may point at a deleted mesh, so meshStale must be tested
// before the pointer is followed.
void ShapeModule::MarkMeshStale(bool /*deleted*/) { meshStale = true; }

// Takes a counted hold on the vertex data for the shapes that emit from a mesh. Each true result
// must be matched by one ReleaseMeshData; false means nothing was taken.
bool ShapeModule::AcquireMeshData(const Matrix4x4f& worldToLocal) {
  if (type != kShapeMeshSurface && type != kShapeMeshRendererSurface && type != kShapeSkinnedMeshRendererSurface)
    return false;
  if (meshData) {
    // A nested hold keeps the data and skin pose of the first one, so all holders see the same
    // vertices.
    ++meshDataHolds;
    return true;
  }
  SkinnedMeshRenderer* skinned = type == kShapeSkinnedMeshRendererSurface ? ResolveSkinnedMeshRenderer() : nullptr;
  const bool rendererLost = (type == kShapeMeshRendererSurface && !ResolveMeshRenderer()) ||
                            (type == kShapeSkinnedMeshRendererSurface && !skinned);
  if (rendererLost) {
    // With its renderer gone the cached mesh is dropped as well, so placement does not go on with
    // the old surface.
    mesh = nullptr;
    meshBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return false;
  }
  if (meshStale || !mesh) ResolveMesh();
  if (!mesh || !mesh->GetSharedMeshData()) return false;
  // A reference, not a copy: an edit of the mesh while it is held gives the mesh new data of its
  // own, so the update job reads these vertices unchanged.
  meshData = mesh->AcquireSharedMeshData();
  meshDataHolds = 1;
  // Stored along with the data, so that placement does not have to ask the mesh object about its
  // colour order.
  meshColorsSwapped = mesh->HasSwappedColors();
  if (skinned && skinned->GetMesh() == mesh) {
    // Influences that do not cover every vertex cannot be applied safely: the vertices stay unskinned.
    if (!skinRecord) skinRecord = new SkinMeshInfo();
    // The influence count must match the mesh and the held data must be long enough, since
    // SkinVertex indexes the influences by vertex without a check of its own.
    if (skinned->PrepareSkinMatrices(worldToLocal, skinPose, *skinRecord) && skinRecord->boneInfluences &&
        uint32_t(skinRecord->vertexCount) == mesh->GetVertexCount() &&
        meshData->m_Skin.size() >= size_t(skinRecord->vertexCount))
      skinData = skinRecord;
  }
  return true;
}

void ShapeModule::ReleaseMeshData() {
  // Only the last hold gives the data back; with two holds the first call just lowers the count to
  // 1. Without any hold the call does nothing.
  if (!meshData || --meshDataHolds > 0) return;
  meshData->Release(kMemVertexData);
  meshData = nullptr;
  meshDataHolds = 0;
  // Only the pointer in use is cleared. The record itself is kept for the next acquisition and
  // deleted in the destructor.
  skinData = nullptr;
}

// --- placing particles ---------------------------------------------------------------------------

namespace {

// The vertex moved by its bones: the bone matrices blended by the weights, the position as a
// point and the normal as a direction.
void SkinVertex(const SkinMeshInfo& skin, uint32_t vertex, Vector3f& position, Vector3f& normal) {
  // The defaults describe a vertex bound fully to one bone, so the one-bone layout only has to
  // fill in the index.
  float weights[4] = {1, 0, 0, 0};
  int32_t bones[4] = {0, 0, 0, 0};
  int count = 1;
  if (skin.bonesPerVertex == 4) {
    const BoneInfluence& b = static_cast<const BoneInfluence*>(skin.boneInfluences)[vertex];
    count = 4;
    for (int k = 0; k < 4; ++k) weights[k] = b.weight[k], bones[k] = b.boneIndex[k];
  } else if (skin.bonesPerVertex == 2) {
    const BoneInfluence2& b = static_cast<const BoneInfluence2*>(skin.boneInfluences)[vertex];
    count = 2;
    for (int k = 0; k < 2; ++k) weights[k] = b.weight[k], bones[k] = b.boneIndex[k];
  } else {
    // With one bone per vertex the influences are a plain array of indices without weights.
    bones[0] = static_cast<const int32_t*>(skin.boneInfluences)[vertex];
  }
  Matrix4x4f blended;
  for (float& e : blended.m_Data) e = 0.0f;
  for (int k = 0; k < count; ++k) {
    if (bones[k] < 0 || bones[k] >= skin.boneCount) continue;  // a stray index counts for nothing
    const Matrix4x4f& bone = skin.cachedPose[bones[k]];
    // Blending the matrices first means that position and normal are each transformed just once,
    // whatever the number of bones.
    for (int e = 0; e < 16; ++e) blended.m_Data[e] += bone.m_Data[e] * weights[k];
  }
  position = blended.MultiplyPoint3(position);
  normal = blended.MultiplyVector3(normal);
}

}  // namespace

void ShapeModule::FetchMeshVertex(uint32_t vertex, Vector3f& position, Vector3f& normal, ColorRGBA32* color) const {
  const VertexData& data = meshData->m_VertexData;
  // ReadMeshVertexChannel leaves its output alone when a channel is missing, so these zeros are
  // the result for such a mesh. Without normals the direction stays zero, and ApplyToParticle then
  // gives the particle no velocity.
  position = Vector3f(0, 0, 0);
  normal = Vector3f(0, 0, 0);
  // A table older than the held vertices reads nothing past them.
  if (vertex >= data.GetVertexCount()) {
    if (color) *color = kOpaqueWhite32;
    return;
  }
  ReadMeshVertexChannel(data, kShaderChannelVertex, vertex, kChannelFormatFloat, 3, &position);
  ReadMeshVertexChannel(data, kShaderChannelNormal, vertex, kChannelFormatFloat, 3, &normal);
  if (color) {
    ReadMeshVertexChannel(data, kShaderChannelColor, vertex, kChannelFormatColor, 4, color);
    // The reversal applies only to colours stored in the packed colour format: stored bytes 255,
    // 30, 20, 10 become 10, 20, 30, 255.
    if (meshColorsSwapped && data.GetChannel(kShaderChannelColor).format == kChannelFormatColor)
      *color = ColorRGBA32(color->a, color->b, color->g, color->r);
  }
  // Skinning comes last because it transforms the values just read from the mesh.
  if (skinData) SkinVertex(*skinData, vertex, position, normal);
}

// Needs held mesh data and a table that is not empty, both of which PlaceNewParticles checks; an
// empty table would mean a remainder by zero below.
void ShapeModule::PlaceOnMesh(const ParticleSystemRuntimeState& state, ParticleStorage& particles,
                              const Matrix4x4f& emission, size_t i, bool computeAxes) {
  const bool vertexColors = m_UseMeshColors && meshData->m_VertexData.HasChannel(kShaderChannelColor);
  Vector3f p, d;
  ColorRGBA32 color;
  if (placementMode == kVertexPlacement) {
    // One number picks both triangle and corner. With 10 triangles, a draw of 47 leaves 17 of 30,
    // which is corner 2 of triangle 5. A vertex shared by several triangles is picked
    // correspondingly more often.
    const uint32_t pick = NextRandom(random) % uint32_t(3 * triangles.size());
    const EmitTriangle& triangle = triangles[pick / 3];
    const uint16_t v = triangle.indices[pick % 3];
    color = triangle.color;
    FetchMeshVertex(v, p, d, vertexColors ? &color : nullptr);
  } else {
    const float u1 = NextRandomFloat(random);
    const float u2 = NextRandomFloat(random);
    const float u3 = NextRandomFloat(random);
    // Picks triangles in proportion to area by walking the running sum. With areas 6, 3 and 1 and
    // u1 = 0.25 the threshold is 7.5; the sums 6 and 9 make the second triangle the pick.
    const float threshold = (1.0f - u1) * totalArea;
    size_t pick = 0;
    float sum = 0.0f;
    bool found = false;
    for (size_t k = 0; k < triangles.size(); ++k) {
      sum += triangles[k].area;
      if (sum >= threshold) {
        pick = k;
        found = true;
        break;
      }
    }
    // totalArea was summed before sorting, so rounding can leave this sum slightly below the
    // threshold. The largest triangle is used then.
    if (!found) pick = 0;
    const EmitTriangle& triangle = triangles[pick];
    float a = u2, b = u3;
    // Two free numbers cover a parallelogram, so its outer half is folded back into the triangle.
    // 0.8 and 0.6 become 0.2 and 0.4, leaving 0.4 for c; unfolded, c would be -0.4 and the point
    // outside.
    if (a + b > 1.0f) {
      a = 1.0f - u2;
      b = 1.0f - u3;
    }
    float c = 1.0f - a - b;
    if (placementMode == kEdgePlacement) {
      // Moves the point onto an edge by sharing one corner's weight equally between the other two,
      // so the sum stays 1. Weights 0.2, 0.4, 0.4 become 0.4, 0, 0.6 when b is shared out, or 0,
      // 0.5, 0.5 when a is.
      if (NextRandom(random) & 1u) {
        const float na = a + b / 2, nc = c + b / 2;
        a = na, b = 0.0f, c = nc;
      } else {
        const float nb = b + a / 2, nc = c + a / 2;
        a = 0.0f, b = nb, c = nc;
      }
    }
    Vector3f p0, p1, p2, d0, d1, d2;
    ColorRGBA32 c0, c1, c2;
    FetchMeshVertex(triangle.indices[0], p0, d0, vertexColors ? &c0 : nullptr);
    FetchMeshVertex(triangle.indices[1], p1, d1, vertexColors ? &c1 : nullptr);
    FetchMeshVertex(triangle.indices[2], p2, d2, vertexColors ? &c2 : nullptr);
    p = p0 * a + p1 * b + p2 * c;
    d = d0 * a + d1 * b + d2 * c;
    if (vertexColors) {
      // Blends the byte channels with the corner weights and brings them to 0..1, the range
      // ToColor32 expects.
      auto mix = [&](uint8_t x, uint8_t y, uint8_t z) { return (x * a + y * b + z * c) / 255.0f; };
      color = ToColor32(mix(c0.r, c1.r, c2.r), mix(c0.g, c1.g, c2.g), mix(c0.b, c1.b, c2.b), mix(c0.a, c1.a, c2.a));
    } else {
      color = triangle.color;
    }
  }
  // The offset is applied before ApplyToParticle scales the point, so it grows with the shape
  // scale.
  p = p + d * m_MeshNormalOffset;
  ApplyToParticle(random, emission, state.shapeScale, particles, i, p, d, randomDirection, computeAxes);
  // Multiplies into the start colour instead of replacing it.
  particles.color[i] = Modulate(particles.color[i], color);
}

// Places the particles from `first` to the end of the storage and leaves older ones alone. All
// shapes draw from the module's one random state, so changing the number or order of draws in a
// case changes the placement of later particles for a given seed.
void ShapeModule::PlaceNewParticles(const ParticleSystemRuntimeState& state, ParticleStorage& particles,
                                    const Matrix4x4f& emission, size_t first, bool computeAxes) {
  const size_t count = particles.Count();
  const bool meshShape =
      type == kShapeMeshSurface || type == kShapeMeshRendererSurface || type == kShapeSkinnedMeshRendererSurface;
  if (meshShape) {
    // Without a usable mesh the new particles keep the position and velocity they already have.
    if (!mesh || !meshData || triangles.empty()) return;
    for (size_t i = first; i < count; ++i) PlaceOnMesh(state, particles, emission, i, computeAxes);
    return;
  }
  const float sa = std::sin(Radians(angle));
  const float ca = std::cos(Radians(angle));
  const float R = radius;
  for (size_t i = first; i < count; ++i) {
    Vector3f p(0, 0, 0), d(0, 0, 1);
    bool replace = randomDirection;
    switch (type) {
      case kShapeSphereVolume:
      case kShapeHemisphereVolume: {
        const float u1 = NextRandomFloat(random), u2 = NextRandomFloat(random), u3 = NextRandomFloat(random);
        // The cube root spreads points evenly through the volume: u3 = 0.125 gives half the
        // radius, and the inner half-radius ball holds one eighth of the volume.
        p = SpherePoint(u1, u2) * (R * std::pow(u3, 1.0f / 3.0f));
        // Mirroring the lower half upwards keeps the distribution even and needs no rejected
        // samples.
        if (type == kShapeHemisphereVolume) p.z = std::fabs(p.z);
        d = p;
        break;
      }
      case kShapeSphereSurface:
      case kShapeHemisphereSurface: {
        const float u1 = NextRandomFloat(random), u2 = NextRandomFloat(random);
        p = SpherePoint(u1, u2) * R;
        if (type == kShapeHemisphereSurface) p.z = std::fabs(p.z);
        d = p;
        break;
      }
      case kShapeConeBase: {
        const float u1 = NextRandomFloat(random), u2 = NextRandomFloat(random);
        // The square root makes the disc evenly filled: a quarter of the points fall within half
        // the radius, which is a quarter of the area.
        const Vector3f q = DiscPoint(std::sqrt(1.0f - u2), Phi(u1));
        p = Vector3f(R * q.x, R * q.y, 0.0f);
        Vector3f e = q;
        if (randomDirection) {
          const float u3 = NextRandomFloat(random), u4 = NextRandomFloat(random);
          // A random direction here is another point of the disc, so it stays inside the cone.
          // That is why `replace` is turned off below; ApplyToParticle would pick from the whole
          // sphere.
          e = DiscPoint(std::sqrt(1.0f - u4), Phi(u3));
        }
        // The tilt grows with the distance from the axis. At 30 degrees a point at the centre
        // leaves straight along z, and one on the rim leaves along about (0.5, 0, 0.87).
        d = Vector3f(sa * e.x, sa * e.y, ca);
        replace = false;
        break;
      }
      case kShapeBoxVolume: {
        const float u1 = NextRandomFloat(random), u2 = NextRandomFloat(random), u3 = NextRandomFloat(random);
        // Runs from plus half the size at 0 to minus half at 1: with boxX = 4 and u1 = 0.25, x is
        // 1.5 - 0.5 = 1.
        p = Vector3f((boxX / 2) * (1 - u1) - (boxX / 2) * u1, (boxY / 2) * (1 - u2) - (boxY / 2) * u2,
                     (boxZ / 2) * (1 - u3) - (boxZ / 2) * u3);
        d = Vector3f(0, 0, 1);
        break;
      }
      case kShapeConeBaseRim: {
        const float u1 = NextRandomFloat(random);
        const Vector3f q = RimPoint(u1);
        p = Vector3f(R * q.x, R * q.y, 0.0f);
        Vector3f e = q;
        if (randomDirection) {
          const float u2 = NextRandomFloat(random), u3 = NextRandomFloat(random);
          e = DiscPoint(std::sqrt(1.0f - u3), Phi(u2));
        }
        d = Vector3f(sa * e.x, sa * e.y, ca);
        replace = false;
        break;
      }
      case kShapeConeVolume:
      case kShapeConeVolumeRim: {
        Vector3f q;
        float u;
        if (type == kShapeConeVolume) {
          const float u1 = NextRandomFloat(random), u2 = NextRandomFloat(random);
          u = NextRandomFloat(random);
          q = DiscPoint(std::sqrt(1.0f - u2), Phi(u1));
        } else {
          q = RimPoint(NextRandomFloat(random));
          u = NextRandomFloat(random);
        }
        const Vector3f v(sa * q.x, sa * q.y, ca);
        p = Vector3f(R * q.x, R * q.y, 0.0f);
        const float lv = Magnitude(v);
        // Starts on the base and moves along the slanted direction by length * u, so a length of 5
        // with u = 0.5 moves 2.5 units. At 90 degrees a point near the axis has almost no
        // direction, and the check avoids dividing by it.
        if (lv > 1e-5f) p += v * (length * u / lv);
        d = v;
        break;
      }
      case kShapeCircleArea: {
        const float u1 = NextRandomFloat(random), u2 = NextRandomFloat(random);
        const float a = Radians(arc) * (1.0f - u1);
        // The radius is linear in u2, without the square root of the cone base, so points are
        // denser towards the centre. The tiny first term keeps the radius above zero.
        const float rho = 1e-5f * u2 + R * (1.0f - u2);
        p = Vector3f(rho * std::cos(a), rho * std::sin(a), 0.0f);
        d = p;
        break;
      }
      case kShapeCircleRim: {
        const float a = Radians(arc) * (1.0f - NextRandomFloat(random));
        p = Vector3f(R * std::cos(a), R * std::sin(a), 0.0f);
        d = p;
        break;
      }
      case kShapeLineSegment: {
        const float u1 = NextRandomFloat(random);
        // Spreads points along x between R and -R, and they all leave along y.
        p = Vector3f(R * (1 - u1) - R * u1, 0.0f, 0.0f);
        d = Vector3f(0, 1, 0);
        break;
      }
      // Other types keep the defaults set above: they start at the shape origin and leave along z.
      default: break;
    }
    ApplyToParticle(random, emission, state.shapeScale, particles, i, p, d, replace, computeAxes);
  }
}

// --- procedural bounds ---------------------------------------------------------------------------

void ReadMeshVertexChannel(const VertexData& data, int channel, uint32_t vertex, uint8_t format, uint8_t dimension,
                           void* out) {
  // `out` is left untouched when the channel is missing, so callers must set a default first.
  if (!data.HasChannel(channel) || !data.GetDataPtr()) return;
  const ChannelInfo& source = data.GetChannel(channel);
  const StreamInfo& stream = data.GetStream(source.stream);
  // The stream's offset is not included here. The direct copy adds it, while CopyVertexChannels is
  // handed the stream table that holds it.
  const uint8_t* base = data.GetDataPtr() + size_t(vertex) * stream.stride;
  // A channel in the wanted format with enough components is copied directly, and extra components
  // are ignored. Three floats make 12 bytes, while a packed colour counts as 4 bytes in all.
  if (source.format == format && source.dimension >= dimension) {
    const uint32_t size = format == kChannelFormatColor ? 4u : GetChannelFormatSize(format) * dimension;
    std::memcpy(out, base + stream.offset + source.offset, size);
    return;
  }
  // Other formats are converted through a temporary layout that holds just this channel, for a
  // single vertex, written straight to `out`.
  StreamInfo streams[kMaxVertexStreams] = {};
  ChannelInfo channels[kShaderChannelCount] = {};
  channels[channel].format = format;
  channels[channel].dimension = dimension;
  streams[0].channelMask = 1u << channel;
  streams[0].stride = uint8_t(channels[channel].GetSize());
  CopyVertexChannels(1, 1u << channel, data.GetStreams(), data.GetChannels().channels, base, streams, channels,
                     static_cast<uint8_t*>(out));
}

// Builds the box of starting points for the shape, scales it, and then extends it by the range of
// directions multiplied by `lo` and `hi`. Its direction ranges have to follow the cases in
// PlaceNewParticles, so a change to one needs the other checked.
void ShapeModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& shapeScale, float lo, float hi) const {
  const float R = radius;
  const float sa = std::sin(Radians(angle));
  const float ca = std::cos(Radians(angle));
  // The box of a full sphere is the starting point, and the cases below overwrite what differs.
  Vector3f mn(-R, -R, -R), mx(R, R, R);
  switch (type) {
    case kShapeHemisphereVolume:
    case kShapeHemisphereSurface: mn.z = 0.0f; break;
    case kShapeConeBase:
    case kShapeConeBaseRim: mn.z = mx.z = 0.0f; break;
    case kShapeBoxVolume:
      mx = Vector3f(boxX, boxY, boxZ) * 0.5f;
      mn = -mx;
      break;
    case kShapeConeVolume:
    case kShapeConeVolumeRim: {
      const float r = R + length * sa;
      mn = Vector3f(-r, -r, 0.0f);
      mx = Vector3f(r, r, length * ca);
      break;
    }
    case kShapeCircleArea:
    case kShapeCircleRim:
      mn.z = -0.1f;
      mx.z = 0.1f;
      break;
    case kShapeLineSegment:
      mn = Vector3f(-R, -0.1f, -0.1f);
      mx = Vector3f(R, 0.1f, 0.1f);
      break;
    case kShapeMeshSurface:
    case kShapeMeshRendererSurface:
    case kShapeSkinnedMeshRendererSurface:
      mn = meshBounds.GetCenter() - meshBounds.GetExtent();
      mx = meshBounds.GetCenter() + meshBounds.GetExtent();
      break;
    default: break;
  }
  mn = Scale(mn, shapeScale);
  mx = Scale(mx, shapeScale);
  const bool cone =
      type == kShapeConeBase || type == kShapeConeBaseRim || type == kShapeConeVolume || type == kShapeConeVolumeRim;
  Vector3f dmin(-1, -1, -1), dmax(1, 1, 1);
  if (randomDirection) {
    // Cone bases keep their random directions inside the cone, so they keep the narrow range;
    // other shapes may emit in any direction.
    if (type == kShapeConeBase || type == kShapeConeBaseRim) {
      dmin = Vector3f(-sa, -sa, 0.0f);
      dmax = Vector3f(sa, sa, 1.0f);
    }
    lo = std::max(lo, 0.0f);
    hi = std::max(hi, 0.0f);
  } else if (type == kShapeHemisphereVolume || type == kShapeHemisphereSurface) {
    dmin.z = 0.0f;
  } else if (cone) {
    dmin = Vector3f(-sa, -sa, 0.0f);
    dmax = Vector3f(sa, sa, 1.0f);
  } else if (type == kShapeBoxVolume) {
    dmin = Vector3f(0, 0, 0);
    dmax = Vector3f(0, 0, 1);
  } else if (type == kShapeLineSegment) {
    dmin = Vector3f(0, 0, 0);
    dmax = Vector3f(0, 1, 0);
  }
  for (int k = 0; k < 3; ++k) {
    // Taking the minimum with mn itself keeps the starting box covered whatever the sign of `hi`.
    // For a sphere of radius 1 and hi = 10 the box reaches from -11 to 11.
    float a = std::min(mn[k], mn[k] + dmin[k] * hi);
    float b = std::max(mx[k], mx[k] + dmax[k] * hi);
    // A negative `lo` swaps which end of the direction range is smaller, so both products are
    // compared: with a z range of 0 to 1 and lo = -5 they are 0 and -5.
    a = std::min(a, std::min(dmin[k] * lo, dmax[k] * lo));
    b = std::max(b, std::max(dmin[k] * lo, dmax[k] * lo));
    mn[k] = a;
    mx[k] = b;
  }
  bounds = MinMaxAABB(mn, mx);
}
