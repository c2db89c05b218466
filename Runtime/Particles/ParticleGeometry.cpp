/*
 * Expands each particle into a quad of four world-space vertices and splits the resulting quads
 * into draws of limited size. SetParticleSizeClamp and CompleteParticleRenderView first fill the
 * view with what is constant for the whole system: size limits, matrices, tile sizes, quad axes
 * and normal factors. GenerateBillboardGeometry then reads that view for each particle, picks a
 * half size and atlas frames, and builds corner offsets by render mode. WriteParticleQuadSubDraws
 * only needs the quad count and the byte where the vertices begin.
 */
#include "Runtime/Particles/ParticleGeometry.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace {
/// A 3x3 matrix as three columns.
struct Basis {
  Vector3f c0, c1, c2;
  Vector3f operator*(const Vector3f& v) const { return c0 * v.x + c1 * v.y + c2 * v.z; }
};

Basis BasisOf(const Matrix4x4f& m) { return Basis{m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()}; }
Basis Product(const Basis& a, const Basis& b) { return Basis{a * b.c0, a * b.c1, a * b.c2}; }

/// diag(scale x, scale z, scale y) x b: a world offset's x is scaled by x, y by z and z by y.
Basis ScaleRows(const Basis& b, const Vector3f& s) {
  const Vector3f k(s.x, s.z, s.y);
  return Basis{Scale(b.c0, k), Scale(b.c1, k), Scale(b.c2, k)};
}

/// Rz(-r): columns (cos r, -sin r, 0), (sin r, cos r, 0), (0, 0, 1).
Basis RotationZ(float r) {
  // A positive angle turns clockwise seen from +z: r = pi / 2 takes (1, 0, 0) to (0, -1, 0).
  const float c = std::cos(r), s = std::sin(r);
  return Basis{Vector3f(c, -s, 0), Vector3f(s, c, 0), Vector3f(0, 0, 1)};
}
/// Ry(-ry) x Rx(-rx) x Rz(-rz).
Basis Rotation3D(float rx, float ry, float rz) {
  const float cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry);
  const Basis x{Vector3f(1, 0, 0), Vector3f(0, cx, -sx), Vector3f(0, sx, cx)};
  const Basis y{Vector3f(cy, 0, sy), Vector3f(0, 1, 0), Vector3f(-sy, 0, cy)};
  // Read from the right: the z turn is applied to the corner first, then x, then y. Changing the
  // order changes the result as soon as two angles are non-zero.
  return Product(y, Product(x, RotationZ(rz)));
}

Vector3f UnitOrZero(const Vector3f& v) {
  // Collapsed quads produce zero offsets, and returning zero for them keeps NaN out of the
  // normals.
  const float length = Magnitude(v);
  return length > 0.0f ? v / length : Vector3f(0, 0, 0);
}

/// The UV rectangle of frame j: u0, v0 (bottom-left) and the tile size.
struct FrameRect {
  float u0, v0, du, dv;
};
FrameRect FrameOf(const ParticleRenderView& view, uint32_t j) {
  // Frames count from the top row down while v grows upwards. On a 4 x 2 sheet, frame 5 is column
  // 1, row 1, giving u0 = 0.25 and v0 = 1 - 0.5 - 0.5 = 0. A frame past the last keeps counting
  // rows, so frame 8 gets v0 = -0.5.
  const uint32_t tx = view.tilesX > 0 ? uint32_t(view.tilesX) : 0u;
  const uint32_t column = tx ? j % tx : j;
  const uint32_t row = tx ? j / tx : 0u;
  return FrameRect{view.invTilesX * float(column), 1.0f - view.invTilesY - view.invTilesY * float(row), view.invTilesX,
                   view.invTilesY};
}

// Corner order top-left, top-right, bottom-right, bottom-left.
constexpr float kCornerU[4] = {0, 1, 1, 0};
constexpr float kCornerV[4] = {1, 1, 0, 0};
}  // namespace

void SetParticleSizeClamp(ParticleRenderView& view, const ParticleRenderSettings& settings, bool orthographic,
                          float farWidth, float farDistance) {
  // Both projections reduce to one limit, slope * z + offset, which the vertex loop evaluates
  // without knowing the projection. An orthographic view is equally wide at every depth, so its
  // slope is zero.
  if (orthographic) {
    view.minSlope = view.maxSlope = 0.0f;
    view.minOffset = settings.minParticleSize * farWidth;
    view.maxOffset = settings.maxParticleSize * farWidth;
  } else {
    // Camera-space z is negative in front of the camera, hence the minus sign. With farWidth 200
    // and farDistance 100 this is -2; a maxParticleSize of 0.5 gives slope -1, so at z = -10 the
    // limit is 10, half of the 20 units visible there.
    const float perDepth = farDistance != 0.0f ? -farWidth / farDistance : 0.0f;
    view.minSlope = settings.minParticleSize * perDepth;
    view.maxSlope = settings.maxParticleSize * perDepth;
    view.minOffset = view.maxOffset = 0.0f;
  }
}

void CompleteParticleRenderView(ParticleRenderView& view, const ParticleRenderSettings& settings,
                                const ParticleStorage& particles) {
  // worldToCamera and simulationToWorld must already be set, as everything below derives from
  // them.
  MultiplyMatrices4x4(view.worldToCamera, view.simulationToWorld, view.simulationToCamera);
  InvertMatrix4x4Full(view.worldToCamera, view.cameraToWorld);
  // Converted in place from world to camera space, so a second call on the same view without
  // refilling the velocity would rotate it twice.
  view.cameraVelocity = view.worldToCamera.MultiplyVector3(view.cameraVelocity);

  // Raised to at least one before the reciprocals below divide by them.
  if (view.tilesX < 1) view.tilesX = 1;
  if (view.tilesY < 1) view.tilesY = 1;
  view.frameCount = float(view.tilesX) * float(view.tilesY);
  view.invTilesX = 1.0f / float(view.tilesX);
  view.invTilesY = 1.0f / float(view.tilesY);

  if (settings.renderMode == kParticleRenderVerticalBillboard) {
    const Vector3f t = view.worldToCamera.GetAxisZ();
    Vector3f right(t.z, 0, -t.x);
    const float length = Magnitude(right);
    right = length > 1e-5f ? right / length : Vector3f(0, 0, 0);
    view.right = view.worldToCamera.MultiplyVector3(right);
    view.up = view.worldToCamera.MultiplyVector3(Vector3f(0, 1, 0));
  } else {
    // These axes span the world's horizontal plane, as (-1, 0, 0) x (0, 0, 1) = (0, 1, 0).
    // Billboard and stretch modes also get them but do not use them for their corners.
    view.right = view.worldToCamera.MultiplyVector3(Vector3f(-1, 0, 0));
    view.up = view.worldToCamera.MultiplyVector3(Vector3f(0, 0, 1));
  }

  // normalDirection is a fraction of a right angle. At 1 the sine is 1 and the cosine 0, so all
  // four normals equal the face normal; at 0 only the outward corner directions remain.
  const float theta = settings.normalDirection * 90.0f * 0.017453292f;
  const bool billboard = settings.renderMode == kParticleRenderBillboard;
  view.cornerNormalFactor = (billboard ? 0.70710677f : 1.0f) * std::cos(theta);
  if (billboard || settings.renderMode == kParticleRenderStretch) {
    view.faceNormal = view.cameraToWorld.MultiplyVector3(Vector3f(0, 0, 1)) * std::sin(theta);
  } else {
    // The quad's own normal, on the side facing the camera (right x up is camera-space +z
    // for the camera-facing quads).
    const Vector3f n = UnitOrZero(Cross(view.right, view.up));
    view.faceNormal = view.cameraToWorld.MultiplyVector3(n.z < 0.0f ? n * -1.0f : n) * std::sin(theta);
  }

  // Looks for one rotation shared by all particles, so that the billboard loop can reuse a single
  // matrix. The comparison is exact, and without 3D rotation only the z array counts. An empty
  // array reads as zero for each particle later on and cannot break uniformity; a system without
  // particles counts as uniform.
  const size_t n = particles.Count();
  bool uniform = true;
  const int axes = particles.uses3DRotation ? 3 : 1;
  for (int a = 0; a < axes && uniform; ++a) {
    const dynamic_array<float>& r = particles.rotation[particles.uses3DRotation ? a : 2];
    if (r.size() < n) continue;
    for (size_t i = 1; i < n; ++i) {
      if (r[i] != r[0]) {
        uniform = false;
        break;
      }
    }
  }
  view.uniformRotation = uniform;
}

void GenerateBillboardGeometry(const ParticleRenderView& view, const ParticleRenderSettings& settings,
                               const ParticleStorage& particles, const ParticleRenderArrays& arrays,
                               ParticleVertex* out) {
  const size_t n = particles.Count();
  const Vector3f& pivot = settings.pivot;
  const bool hasPivot = SqrMagnitude(pivot) > 1e-5f;
  const Basis camToWorld = ScaleRows(BasisOf(view.cameraToWorld), view.emitterScale);
  // Alignments other than world and local keep the camera's axes. The emitter scale is applied in
  // each case.
  Basis billboardBasis = camToWorld;
  if (settings.renderAlignment == kParticleAlignWorld)
    billboardBasis = ScaleRows(Basis{Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)}, view.emitterScale);
  else if (settings.renderAlignment == kParticleAlignLocal)
    billboardBasis = ScaleRows(BasisOf(view.emitterRotation), view.emitterScale);
  const bool rotation3D = particles.uses3DRotation;
  const dynamic_array<float>* rot = particles.rotation;
  auto rotationOf = [&](size_t i) {
    auto value = [&](int axis) { return rot[axis].size() > i ? rot[axis][i] : 0.0f; };
    return rotation3D ? Rotation3D(value(0), value(1), value(2)) : RotationZ(value(2));
  };
  // Computed even when there are no particles; the size check in the lambda then makes the angles
  // zero instead of reading past the arrays.
  const Basis uniformRotation = rotationOf(0);

  for (size_t i = 0; i < n; ++i) {
    const Vector3f& p = particles.position[i];
    const Vector3f centre = view.simulationToWorld.MultiplyPoint3(p);
    const Vector3f head = view.simulationToCamera.MultiplyPoint3(p);
    const float z = head.z;
    const float s = arrays.sizes ? arrays.sizes[i] : particles.size[i];
    float h = 0.0f;
    // h is half the edge length. A negative lower limit leaves it at zero and collapses the quad,
    // and a negative upper limit is ignored. With s = 4, lo = 0.2 and hi = 2, h starts at 2 and is
    // cut to 1.
    const float lo = view.minSlope * z + view.minOffset;
    if (lo >= 0.0f) h = (lo > s ? lo : s) * 0.5f;
    const float hi = view.maxSlope * z + view.maxOffset;
    if (hi >= 0.0f && hi * 0.5f < h) h = hi * 0.5f;

    // Without frame positions both rectangles cover the whole texture and the blend stays zero.
    FrameRect frame{0, 0, 1, 1}, next{0, 0, 1, 1};
    float blend = 0.0f;
    if (arrays.framePositions) {
      // A position of 0.4 on 8 frames gives f = 3.2: frame 3 is shown, frame 4 is next and the
      // blend is 0.2.
      const float f = arrays.framePositions[i] * view.frameCount;
      const uint32_t k = f > 0.0f ? uint32_t(f) : 0u;
      frame = FrameOf(view, k);
      next = FrameOf(view, k + 1);
      blend = f - float(k);
    }

    Vector3f o[4];
    Vector3f d0, d1;
    if (settings.renderMode == kParticleRenderStretch) {
      const Vector3f particleVelocity =
          particles.velocity[i] +
          (particles.animatedVelocity.size() > i ? particles.animatedVelocity[i] : Vector3f(0, 0, 0));
      // Both terms are in camera space, since CompleteParticleRenderView has already converted the
      // camera's velocity.
      const Vector3f v = view.simulationToCamera.MultiplyVector3(particleVelocity) -
                         view.cameraVelocity * settings.cameraVelocityScale;
      const float sq = SqrMagnitude(v);
      // q is the inverse speed, so lengthScale adds a length in particle sizes that does not
      // depend on speed. At speed 4 with velocityScale 0.1, lengthScale 2 and s = 0.5, t = 0.35
      // and the tail is 1.4 long: 0.4 from velocity and 1 from size.
      const float q = sq > 1e-5f ? 1.0f / std::sqrt(sq) : 0.0f;
      const float t = settings.velocityScale + settings.lengthScale * s * q;
      const Vector3f tailCam = head - v * t;
      // The cross product is normal to the plane through the eye and the streak, so its x and y
      // are perpendicular to the streak on screen. It vanishes when the streak has no length or
      // points at the eye, and the quad then has no width.
      const Vector3f cross = Cross(tailCam, head);
      const float len2 = std::sqrt(cross.x * cross.x + cross.y * cross.y);
      const float sx = len2 > 0.0f ? cross.x / len2 : 0.0f, sy = len2 > 0.0f ? cross.y / len2 : 0.0f;
      const Vector3f side = camToWorld * Vector3f(sx * h, sy * h, 0);
      const Vector3f tail = view.cameraToWorld.MultiplyPoint3(tailCam) - centre;
      // The texture's u runs from the head to the tail, and its v across the width.
      o[0] = side;
      o[1] = tail + side;
      o[2] = tail - side;
      o[3] = side * -1.0f;
      if (hasPivot) {
        // The pivot is measured in particle sizes: x across the streak, y along the on-screen
        // velocity, z along the camera's z axis.
        const float vl = std::sqrt(v.x * v.x + v.y * v.y);
        const float ux = vl > 0.0f ? v.x / vl : 0.0f, uy = vl > 0.0f ? v.y / vl : 0.0f;
        const Vector3f shift = camToWorld * Vector3f(pivot.x * s * sx + pivot.y * s * ux,
                                                     pivot.x * s * sy + pivot.y * s * uy, pivot.z * s);
        for (Vector3f& corner : o) corner = corner + shift;
      }
      // One direction serves both pairs: corners 0 and 1 lie on +side, while 2 and 3 get the
      // negated direction when the normals are built.
      d0 = d1 = UnitOrZero(side);
    } else if (settings.renderMode == kParticleRenderBillboard) {
      const Basis r = view.uniformRotation ? uniformRotation : rotationOf(i);
      // The particle's own rotation acts in the quad's plane first, and the alignment basis then
      // carries it to world space.
      const Basis br = Product(billboardBasis, r);
      if (hasPivot) {
        const float px = pivot.x * s, py = -pivot.y * s, pz = pivot.z * s;
        o[0] = br * Vector3f(px - h, py + h, pz);
        o[1] = br * Vector3f(px + h, py + h, pz);
        o[2] = br * Vector3f(px + h, py - h, pz);
        o[3] = br * Vector3f(px - h, py - h, pz);
      } else {
        // Without a pivot the quad is symmetric about its centre, so two corners are transformed
        // and the opposite two are their negatives.
        o[0] = br * Vector3f(-h, h, 0);
        o[1] = br * Vector3f(h, h, 0);
        o[2] = o[0] * -1.0f;
        o[3] = o[1] * -1.0f;
      }
      d0 = UnitOrZero(o[0]);
      d1 = UnitOrZero(o[1]);
    } else {
      // Horizontal and vertical billboards: corners at distance h, turned by r + pi / 4.
      const float r = (rot[2].size() > i ? rot[2][i] : 0.0f) + 0.7853981f;
      const float c = std::cos(r), sn = std::sin(r);
      // a and b are perpendicular half diagonals of equal length. At zero rotation a points along
      // right + up and b along up - right.
      const Vector3f a = (view.right * c + view.up * sn) * h;
      const Vector3f b = (view.up * c - view.right * sn) * h;
      Vector3f shift(0, 0, 0);
      if (hasPivot) {
        // Pivot-shifted like the billboard: along right, against up, along the camera's z.
        shift = view.right * (pivot.x * s) - view.up * (pivot.y * s) + Vector3f(0, 0, pivot.z * s);
      }
      // The quad axes were stored in camera space, so the offsets go back to world space here and
      // pick up the emitter scale.
      o[0] = camToWorld * (a + shift);
      o[1] = camToWorld * (b + shift);
      o[2] = camToWorld * (shift - a);
      o[3] = camToWorld * (shift - b);
      // Taken from the offsets before the pivot shift, so moving the pivot leaves the normals
      // unchanged.
      d0 = UnitOrZero(camToWorld * a);
      d1 = UnitOrZero(camToWorld * b);
    }

    const ColorRGBA32 color = arrays.colors ? arrays.colors[i] : particles.color[i];
    // Opposite corners lean in opposite directions around the face normal. The sums are not
    // renormalised.
    const Vector3f normals[4] = {
        view.faceNormal + d0 * view.cornerNormalFactor, view.faceNormal + d1 * view.cornerNormalFactor,
        view.faceNormal - d0 * view.cornerNormalFactor, view.faceNormal - d1 * view.cornerNormalFactor};
    // Particle i owns vertices 4i to 4i + 3, so the output needs room for four times the particle
    // count.
    ParticleVertex* v = out + 4 * i;
    for (int k = 0; k < 4; ++k) {
      v[k].position = centre + o[k];
      v[k].normal = normals[k];
      v[k].color = color;
      v[k].uv[0] = frame.u0 + kCornerU[k] * frame.du;
      v[k].uv[1] = frame.v0 + kCornerV[k] * frame.dv;
      // The tangent holds no surface direction: it carries the next frame's UV and the blend
      // weight towards it.
      v[k].tangent[0] = next.u0 + kCornerU[k] * next.du;
      v[k].tangent[1] = next.v0 + kCornerV[k] * next.dv;
      v[k].tangent[2] = blend;
      v[k].tangent[3] = 0.0f;
    }
  }
}

uint32_t WriteParticleQuadSubDraws(uint32_t quads, uint32_t firstByte, DynamicVBOSubDraw* out) {
  uint32_t written = 0;
  for (uint32_t first = 0; first < quads; ++written) {
    // For a limit of K quads, 2K + 5 quads become runs of K, K and 5, and the result is 3. The
    // subtraction cannot wrap because the loop runs only while first is below quads. Zero quads
    // write nothing and return 0.
    const uint32_t run = quads - first < kMaxParticleQuadsPerDraw ? quads - first : kMaxParticleQuadsPerDraw;
    // Each run starts at its own byte offset, so the vertices of a draw are counted from that
    // run's first quad: four vertices and six indices for each quad.
    out[written] =
        DynamicVBOSubDraw{sizeof(ParticleVertex), firstByte + first * kParticleBytesPerQuad, 4 * run, 0, 6 * run};
    first += run;
  }
  return written;
}
