// Sections: OutlineMask; Initial reduction; OutlinePath; SpriteOutlineGenerator.

#include "Runtime/Meshes/Outlines/SpriteOutlineGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "Runtime/Meshes/Outlines/OutlineTessellator.h"

namespace {
// Twice the signed area of the triangle spanned by the two vectors: (1, 0) with (0, 1) gives 1,
// swapped they give -1. Divided by the length of the first vector, it is the distance of the
// second one's end from the first one's line.
float Cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }
Vector2f Pos(const OutlineVertex& v) { return Vector2f(v.x, v.y); }

// Unit perpendicular (-u.y, u.x) / |u|, zero for a near-zero u.
void Perp(float ux, float uy, float& px, float& py) {
  const float len = std::sqrt(ux * ux + uy * uy);
  if (len <= 1e-5f) {
    px = py = 0.0f;
    return;
  }
  px = -uy / len;
  py = ux / len;
}

// Adds the unit perpendiculars of the two edges that meet at the vertex and normalises the sum.
// With the direction TraceContour gives its contours, the result points away from the solid: out
// of an outer contour and into a hole. In the square (0,0), (1,0), (1,1), (0,1), the vertex (1,0)
// gets (0.71, -0.71). Below three vertices the stored normal is left alone.
void VertexNormal(std::vector<OutlineVertex>& v, size_t i) {
  const size_t n = v.size();
  if (n < 3) return;
  const OutlineVertex& p = v[(i + n - 1) % n];
  const OutlineVertex& c = v[i];
  const OutlineVertex& nx = v[(i + 1) % n];
  float ax, ay, bx, by;
  Perp(p.x - c.x, p.y - c.y, ax, ay);
  Perp(c.x - nx.x, c.y - nx.y, bx, by);
  float sx = ax + bx, sy = ay + by;
  const float len = std::sqrt(sx * sx + sy * sy);
  // The perpendiculars cancel where the outline folds straight back on itself; a zero normal means
  // that such a vertex is not moved by a push.
  if (len <= 1e-5f) {
    sx = sy = 0.0f;
  } else {
    sx /= len;
    sy /= len;
  }
  v[i].nx = sx;
  v[i].ny = sy;
}

// Distance of q from segment a-b (to the nearer end when the projection falls outside).
float SegmentDistance(const OutlineVertex& q, const OutlineVertex& a, const OutlineVertex& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // A segment of zero length gives t = 0, which makes the result the plain distance to a.
  float t = len2 > 0.0f ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float px = a.x + t * dx - q.x, py = a.y + t * dy - q.y;
  return std::sqrt(px * px + py * py);
}
bool OnSegment(const OutlineVertex& q, const OutlineVertex& a, const OutlineVertex& b) {
  return SegmentDistance(q, a, b) <= 1e-4f;
}

// Within `ulps` units in the last place of `target` (both finite, same sign or zero).
bool WithinUlps(float value, float target, int32_t ulps) {
  int32_t a, b;
  std::memcpy(&a, &value, 4);
  std::memcpy(&b, &target, 4);
  // Bit patterns of opposite signs are not on one scale, so they are compared as values, which
  // also makes -0 equal to +0.
  if ((a < 0) != (b < 0)) return value == target;
  // For equal signs, the difference of the bit patterns is the number of representable floats
  // between the two values.
  const int64_t d = int64_t(a) - int64_t(b);
  return (d < 0 ? -d : d) <= ulps;
}

// Direction code of the step from (ax, ay) to (bx, by), counter-clockwise from (+1, -1); -1 for
// two equal points.
int32_t DirectionCode(float ax, float ay, float bx, float by) {
  // Only the signs of the step count, so steps of any length get one of eight codes; (3, 0) gives
  // dx = 1, dy = 0 and code 1. Codes next to each other modulo 8 are neighbouring directions.
  const int32_t dx = (bx > ax) - (bx < ax), dy = (by > ay) - (by < ay);
  static const int32_t kCodes[3][3] = {
      // dy = -1, 0, +1 for dx = -1
      {6, 5, 4},
      // dx = 0
      {7, -1, 3},
      // dx = +1
      {0, 1, 2},
  };
  return kCodes[dx + 1][dy + 1];
}

// The area is stored as a magnitude; whether the contour adds or removes surface is told by its
// kind and by the order of its points.
struct TracedContour {
  std::vector<Vector2f> points;
  int32_t kind = OutlinePath::kOuter;
  float area = 0.0f;
};

void BuildMask(OutlineMask& mask, const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance,
               uint32_t extrude) {
  // The mask holds pixel corners, not pixels, hence one more column and row. An opaque pixel at
  // (2, 3) sets (2,3), (3,3), (2,4) and (3,4), so a traced contour runs along the pixels' outer
  // edges.
  mask.Resize(width + 1, height + 1);
  const size_t count = size_t(width) * size_t(height);
  std::vector<uint8_t> opaque(count);
  // Reads the fourth byte of each 4-byte pixel. The comparison is strict: a pixel whose alpha
  // equals the tolerance is transparent.
  for (size_t i = 0; i < count; ++i) opaque[i] = pixels[i * 4 + 3] > alphaTolerance ? 1 : 0;
  if (extrude != 0 && count != 0) {
    // City-block distance to the nearest opaque pixel, forward then backward.
    std::vector<uint32_t> dist(count);
    // Larger than the longest possible distance, (width - 1) + (height - 1), so it serves as
    // "nothing found yet", and adding 1 to it stays far from wrapping.
    const uint32_t far = uint32_t(width) + uint32_t(height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const size_t i = size_t(x) + size_t(y) * size_t(width);
        if (opaque[i]) {
          dist[i] = 0;
          continue;
        }
        uint32_t d = far;
        if (y > 0) d = std::min(d, dist[i - size_t(width)] + 1);
        if (x > 0) d = std::min(d, dist[i - 1] + 1);
        dist[i] = d;
      }
    // The forward pass carried distances down and to the right; this one brings them up and to the
    // left, and has to run second because it refines those results. In a single row of five with
    // pixel 3 opaque, the passes end with 3, 2, 1, 0, 1, and an extrude of 1 makes pixels 2 to 4
    // opaque.
    for (int32_t y = height - 1; y >= 0; --y)
      for (int32_t x = width - 1; x >= 0; --x) {
        const size_t i = size_t(x) + size_t(y) * size_t(width);
        uint32_t d = dist[i];
        if (y + 1 < height) d = std::min(d, dist[i + size_t(width)] + 1);
        if (x + 1 < width) d = std::min(d, dist[i + 1] + 1);
        dist[i] = d;
      }
    for (size_t i = 0; i < count; ++i)
      if (dist[i] <= extrude) opaque[i] = 1;
  }
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (opaque[size_t(x) + size_t(y) * size_t(width)]) {
        mask.Set(x, y);
        mask.Set(x + 1, y);
        mask.Set(x, y + 1);
        mask.Set(x + 1, y + 1);
      }
}

// Clears a traced contour and its interior from the working mask (even-odd against the column
// of the first point), which uncovers the insides of holes.
void FlipInterior(OutlineMask& mask, const std::vector<Vector2f>& pts) {
  if (pts.empty()) return;
  const int32_t x0 = int32_t(pts.front().x);
  // Starting from the last point's row tells the first run from which side the closed contour
  // enters it.
  int32_t prevY = int32_t(pts.back().y);
  size_t i = 0;
  while (i < pts.size()) {
    const int32_t y = int32_t(pts[i].y);
    int32_t cx = int32_t(pts[i].x);
    size_t j = i + 1;
    for (; j < pts.size() && int32_t(pts[j].y) == y; ++j) {
      const int32_t px = int32_t(pts[j].x);
      // Of a run of points on one row, the rightmost is the crossing when the path arrives from a
      // smaller y, the leftmost when it arrives from a larger y.
      if ((px > cx && prevY < y) || (px < cx && prevY > y)) cx = px;
    }
    const int32_t lo = std::min(cx, x0), hi = std::max(cx, x0);
    // Every crossing flips the points between it and the reference column, so those enclosed end
    // up flipped an odd number of times. In a 3x3 ring of points, row 1 flips x = 0 and 1, which
    // turns the clear centre into a set point that the next trace finds as a hole.
    for (int32_t m = lo; m < hi; ++m) mask.Flip(m, y);
    // A path that goes back to the row it came from has only touched this row, so the second flip
    // undoes the first.
    if (j < pts.size() && prevY != y && int32_t(pts[j].y) == prevY && lo < hi)
      for (int32_t m = lo; m < hi; ++m) mask.Flip(m, y);
    prevY = y;
    i = j;
  }
  // The flipped ranges leave the contour's own points in mixed states; clearing them keeps the
  // next search from starting on this contour again.
  for (const Vector2f& p : pts) mask.Clear(int32_t(p.x), int32_t(p.y));
}

// The next contour of the working mask; false when no point is left.
bool TraceContour(OutlineMask& working, const OutlineMask& reference, TracedContour& out) {
  // The eight neighbours in rotational order, so adding 1 to an index turns by one neighbour.
  static const int32_t kOffsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
  for (;;) {
    int32_t sx, sy;
    if (!working.FindFirst(sx, sy)) return false;
    out.points.clear();
    // The reference mask is not altered by tracing. A start point that is clear there was set by
    // an earlier FlipInterior, so it lies inside a hole.
    out.kind = reference.Test(sx, sy) ? OutlinePath::kOuter : OutlinePath::kHole;
    // FindFirst returns the first point in row order, so its left neighbour is clear and the walk
    // can begin as if it had come from there.
    int32_t px = sx - 1, py = sy, cx = sx, cy = sy;
    double area = 0.0;
    // A contour never visits more points than the grid has edges; the bound guards the walk.
    const size_t maxSteps = size_t(working.GetWidth() + 2) * size_t(working.GetHeight() + 2) * 4;
    for (size_t step = 0; step < maxSteps; ++step) {
      out.points.push_back(Vector2f(float(cx), float(cy)));
      int32_t back = 0;
      for (int32_t k = 0; k < 8; ++k)
        if (cx + kOffsets[k][0] == px && cy + kOffsets[k][1] == py) back = k;
      bool found = false;
      int32_t nx = 0, ny = 0;
      // The scan starts just past the point the walk came from. That point itself is tried last,
      // at k = 8, so the walk can turn round at the end of a line one point wide.
      for (int32_t k = 1; k <= 8 && !found; ++k) {
        const int32_t d = (back + k) % 8;
        const int32_t tx = cx + kOffsets[d][0], ty = cy + kOffsets[d][1];
        if (working.Test(tx, ty)) {
          nx = tx;
          ny = ty;
          found = true;
        }
      }
      // An isolated point has no set neighbour and ends as a contour of one point with area 0.
      if (!found) break;
      // Shoelace term of this step. It is added before the test for the start point, so the
      // closing edge is counted as well.
      area += (double(cx) * ny - double(cy) * nx) / 2.0;
      if (nx == sx && ny == sy) break;
      px = cx;
      py = cy;
      cx = nx;
      cy = ny;
    }
    // Has to come before the area test: a contour that is dropped must leave the mask too, or
    // FindFirst would return it for ever.
    FlipInterior(working, out.points);
    // Drops specks: one opaque pixel encloses an area of 1 and goes, a block of 2x2 pixels
    // encloses 4 and stays.
    if (std::fabs(area) < 4.0) continue;
    // Gives outer contours a positive signed area and holes a negative one. VertexNormal relies on
    // this to point away from the solid, and the non-zero winding rule in Tessellate relies on it
    // to cut the holes out.
    if ((out.kind == OutlinePath::kOuter && area < 0.0) || (out.kind == OutlinePath::kHole && area > 0.0))
      std::reverse(out.points.begin(), out.points.end());
    out.area = float(std::fabs(area));
    return true;
  }
}
}  // namespace

// --- OutlineMask ---------------------------------------------------------------------------------

void OutlineMask::Resize(int32_t width, int32_t height) {
  m_Width = std::max(width, 0);
  m_Height = std::max(height, 0);
  const size_t bits = size_t(m_Width) * size_t(m_Height);
  m_Bits.clear();
  // Adding 31 rounds up to whole 32-bit words, so 33 points take two. Clearing first matters
  // because resizing alone would keep old bits.
  m_Bits.resize_initialized((bits + 31) / 32, 0u);
}
void OutlineMask::Set(int32_t x, int32_t y) {
  if (!Inside(x, y)) return;
  const size_t i = size_t(x) + size_t(y) * size_t(m_Width);
  m_Bits[i / 32] |= 1u << (i % 32);
}
void OutlineMask::Clear(int32_t x, int32_t y) {
  if (!Inside(x, y)) return;
  const size_t i = size_t(x) + size_t(y) * size_t(m_Width);
  m_Bits[i / 32] &= ~(1u << (i % 32));
}
void OutlineMask::Flip(int32_t x, int32_t y) {
  if (!Inside(x, y)) return;
  const size_t i = size_t(x) + size_t(y) * size_t(m_Width);
  m_Bits[i / 32] ^= 1u << (i % 32);
}
bool OutlineMask::Test(int32_t x, int32_t y) const {
  // Points outside read as clear, which lets TraceContour probe all neighbours of a border point
  // without checks of its own.
  if (!Inside(x, y)) return false;
  const size_t i = size_t(x) + size_t(y) * size_t(m_Width);
  return (m_Bits[i / 32] >> (i % 32)) & 1u;
}
bool OutlineMask::FindFirst(int32_t& x, int32_t& y) const {
  for (size_t w = 0; w < m_Bits.size(); ++w) {
    if (!m_Bits[w]) continue;
    // The zero test above is needed because __builtin_ctz is undefined for 0. With a width of 10,
    // bit 3 of word 1 is point 35, which is x = 5, y = 3. Unused bits of the last word stay clear,
    // since writes outside the mask are ignored.
    const size_t i = w * 32 + size_t(__builtin_ctz(m_Bits[w]));
    x = int32_t(i % size_t(m_Width));
    y = int32_t(i / size_t(m_Width));
    return true;
  }
  return false;
}

// --- Initial reduction ---------------------------------------------------------------------------

void ReduceAndPushOutline(OutlinePath& path, float pushDistance) {
  std::vector<OutlineVertex>& v = path.vertices;
  const size_t n = v.size();
  if (n < 3) return;
  // Corners: where a run of at most two neighbouring direction codes ends.
  std::vector<size_t> corners{0};
  uint32_t seen = 0;
  int32_t runCode = -1;
  for (size_t i = 0; i < n; ++i) {
    const OutlineVertex& a = v[i];
    const OutlineVertex& b = v[(i + 1) % n];
    const int32_t code = DirectionCode(a.x, a.y, b.x, b.y);
    if (code < 0) continue;
    seen |= 1u << code;
    if (runCode < 0) {
      runCode = code;
      continue;
    }
    // A run goes on while each step is within one direction of the run's first step and at most
    // two different codes have occurred. Codes 1, 2, 1, 2 continue a run; 1, 3 ends it as too far
    // apart, and 1, 2, 0 ends it at the third code.
    const bool near = code == runCode || code == (runCode + 1) % 8 || code == (runCode + 7) % 8;
    if (near && __builtin_popcount(seen) < 3) continue;
    seen = 0;
    corners.push_back(i);
    // The next run takes its first code from the following edge, not from the edge that ended this
    // one.
    runCode = -1;
  }
  // Splitting each corner-to-corner chord at its farthest point, with an explicit stack so that
  // a long staircase cannot exhaust the thread's stack.
  std::vector<size_t> kept;
  std::vector<std::pair<size_t, size_t>> stack;
  for (size_t j = 0; j < corners.size(); ++j) {
    stack.push_back({corners[j], corners[(j + 1) % corners.size()]});
    while (!stack.empty()) {
      const auto [s, t] = stack.back();
      stack.pop_back();
      // Only the end of a chord is kept. The next chord starts there, so each kept vertex is
      // written once although neighbouring chords share it.
      if (t == s || t == (s + 1) % n) {
        kept.push_back(t);
        continue;
      }
      const OutlineVertex& a = v[s];
      const OutlineVertex& b = v[t];
      float best = -1.0f;
      size_t bestIndex = t;
      for (size_t q = (s + 1) % n;; q = (q + 1) % n) {
        // This is the distance from the chord times the chord's length; the tolerance below is
        // scaled in the same way, which avoids a division.
        const float d = std::fabs(Cross(b.x - a.x, b.y - a.y, v[q].x - a.x, v[q].y - a.y));
        if (d > best) {
          best = d;
          bestIndex = q;
        }
        if (q == t) break;
      }
      // Half the chord's larger extent. A level chord of length 4 gets 2, which allows a distance
      // of 2 / 4 = 0.5; a chord of (4, 4) also gets 2 but is 5.66 long, which allows about 0.35.
      const float tolerance = float(std::max(std::fabs(double(a.y) - b.y), std::fabs(double(b.x) - a.x)) * 0.5);
      if (!(best > tolerance)) {
        kept.push_back(t);
        continue;
      }
      // The later half goes on the stack first, so the earlier half is handled first and the kept
      // vertices come out in outline order.
      stack.push_back({bestIndex, t});
      stack.push_back({s, bestIndex});
    }
  }
  std::vector<OutlineVertex> reduced;
  reduced.reserve(kept.size());
  for (size_t k : kept) reduced.push_back(v[k]);
  v.swap(reduced);
  // All normals are computed before any vertex moves; otherwise later normals would be taken from
  // neighbours already pushed. A positive distance enlarges outer outlines and shrinks holes.
  for (size_t i = 0; i < v.size(); ++i) VertexNormal(v, i);
  if (v.size() >= 3)
    for (OutlineVertex& p : v) {
      p.x += pushDistance * p.nx;
      p.y += pushDistance * p.ny;
    }
}

// Each vertex is tested against its current neighbours, and the index stays put after an erase so
// that the new middle vertex is tested too. Of (0,0), (2,0), (4,0), (4,4), the vertex (2,0) goes.
// At least two vertices remain of any list that had them.
void RemoveNearCollinearVertices(std::vector<OutlineVertex>& v) {
  if (v.size() < 3) return;
  size_t a = 0;
  for (;;) {
    while (a + 2 < v.size() && OnSegment(v[a + 1], v[a], v[a + 2])) v.erase(v.begin() + std::ptrdiff_t(a + 1));
    if (a + 2 >= v.size()) break;
    ++a;
  }
  // The loop does not wrap, so the first and last vertices get their tests here.
  if (v.size() >= 3 && OnSegment(v.front(), v.back(), v[1])) v.erase(v.begin());
  if (v.size() >= 3 && OnSegment(v.back(), v[v.size() - 2], v.front())) v.pop_back();
}

// --- OutlinePath ---------------------------------------------------------------------------------

void OutlinePath::ComputeBounds() {
  if (vertices.empty()) {
    minX = float(width);
    minY = float(height);
    maxX = std::clamp(FLT_MIN, 0.0f, float(width));
    maxY = std::clamp(FLT_MIN, 0.0f, float(height));
    return;
  }
  float x0 = vertices[0].x, x1 = x0, y0 = vertices[0].y, y1 = y0;
  for (const OutlineVertex& p : vertices) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  // Limits the box to the image: a vertex pushed to x = -1 still gives minX = 0. ClipToBounds cuts
  // to this box later.
  const float w = float(std::max(width, 0)), h = float(std::max(height, 0));
  minX = std::clamp(x0, 0.0f, w);
  maxX = std::clamp(x1, 0.0f, w);
  minY = std::clamp(y0, 0.0f, h);
  maxY = std::clamp(y1, 0.0f, h);
}

void OutlinePath::SetSizeAndBounds(int32_t inWidth, int32_t inHeight) {
  width = inWidth;
  height = inHeight;
  ComputeBounds();
}

void OutlinePath::ComputeNormal(size_t i) { VertexNormal(vertices, i); }

// Tells on which side of the line between its neighbours a vertex lies. In an outer contour as
// traced, -1 is a corner that sticks out and 1 is a dent: for (0,0), (1,0), (1,1) the middle
// vertex has a cross product of -1. ComputeRemovalCost and RemoveOneVertex choose their method by
// this sign.
void OutlinePath::ComputeConvexity(size_t i) {
  const size_t n = vertices.size();
  if (n < 3) return;
  const OutlineVertex& p = vertices[(i + n - 1) % n];
  const OutlineVertex& v = vertices[i];
  const OutlineVertex& nx = vertices[(i + 1) % n];
  const float s = Cross(nx.x - p.x, nx.y - p.y, v.x - p.x, v.y - p.y);
  // A vertex exactly on the line gets its sign from the line's direction: 1 if it runs towards
  // larger y, or is level and runs towards smaller x, otherwise -1.
  const bool plus = s > 0.0f || (s == 0.0f && (p.y - nx.y < 0.0f || (p.y == nx.y && nx.x - p.x < 0.0f)));
  vertices[i].convexity = plus ? 1 : -1;
}

void OutlinePath::ComputeRemovalCost(size_t i) {
  const size_t n = vertices.size();
  OutlineVertex& v = vertices[i];
  // A negative cost marks a vertex that must not be removed; every early return below leaves it
  // that way.
  v.removalCost = -1.0f;
  v.pushDistance = 0.0f;
  const OutlineVertex& p = vertices[(i + n - 1) % n];
  const OutlineVertex& nx = vertices[(i + 1) % n];
  if (v.convexity == 1) {
    if (n <= 2) return;
    // Joining the neighbours across a dent adds this triangle to the outline; the cost is twice
    // its area.
    const float h = Cross(nx.x - p.x, nx.y - p.y, v.x - p.x, v.y - p.y);
    if (h < 0.0f) return;
    v.removalCost = h;
    return;
  }
  // The corner case uses two neighbours on each side, which are distinct from five vertices up.
  if (n <= 4) return;
  const OutlineVertex& p2 = vertices[(i + n - 2) % n];
  const OutlineVertex& n2 = vertices[(i + 2) % n];
  const float d = p.nx * nx.nx + p.ny * nx.ny;
  // Both neighbours are to slide along their normals, so these have to point roughly the same way
  // without being parallel.
  if (d < 0.0f || WithinUlps(d, 0.0f, 10) || WithinUlps(d, 1.0f, 10)) return;
  // F, G and H are the terms of F*t*t - G*t + H = 0, whose root t slides both neighbours along
  // their normals until the line between them passes through v. For p = (-1,0), v = (0,-1), nx =
  // (1,0) and normals (-0.6,-0.8) and (0.6,-0.8), F = -0.96, G = 0.4 and H = 2, so t = 1.25 and
  // both neighbours reach y = -1.
  const float F = p.ny * nx.nx - nx.ny * p.nx;
  const float G =
      p.ny * (p.x - nx.x) - (p.y - nx.y) * p.nx + (nx.nx - p.nx) * (v.y - p.y) - (nx.ny - p.ny) * (v.x - p.x);
  const float H = (p.x - nx.x) * (v.y - p.y) - (p.y - nx.y) * (v.x - p.x);
  float t;
  // With F near zero the equation is linear, and dividing by F would blow up.
  if (std::fabs(F) < 1e-5f) {
    if (std::fabs(G) <= 1e-5f) return;
    t = H / G;
    if (t <= -1.0f) t = -1.0f;
  } else {
    const float disc = G * G - 4.0f * F * H;
    if (disc < 0.0f) return;
    const float root = std::sqrt(disc);
    const float r1 = (0.5f / F) * (G + root), r2 = (0.5f / F) * (G - root);
    // Takes the smaller push when both roots are positive; otherwise the larger root is the one
    // that can still be valid.
    t = (r1 > 0.0f && r2 > 0.0f) ? std::min(r1, r2) : std::max(r1, r2);
  }
  // Written as a negation so that a NaN is rejected as well.
  if (!(t >= 0.0f)) return;
  const float ppx = p.x + t * p.nx, ppy = p.y + t * p.ny;
  const float npx = nx.x + t * nx.nx, npy = nx.y + t * nx.ny;
  // Sums twice the signed areas of the four triangles between the old outline p2, p, v, nx, n2 and
  // the new one through the two moved neighbours.
  v.removalCost =
      Cross(npx - v.x, npy - v.y, nx.x - v.x, nx.y - v.y) + Cross(v.x - ppx, v.y - ppy, p.x - ppx, p.y - ppy) +
      Cross(ppx - p2.x, ppy - p2.y, p.x - p2.x, p.y - p2.y) + Cross(n2.x - npx, n2.y - npy, nx.x - npx, nx.y - npy);
  v.pushDistance = t;
}

bool OutlinePath::SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const {
  const size_t n = vertices.size();
  for (size_t i = 1; i <= n; ++i) {
    const Vector2f e1 = Pos(vertices[i - 1]);
    const Vector2f e2 = Pos(vertices[i % n]);
    // Edges that share an end with the tested segment touch it there by design, so they do not
    // count as crossings.
    if (a == e1 || e2 == b || e1 == b || a == e2) continue;
    const float den = (e2.y - e1.y) * (b.x - a.x) - (e2.x - e1.x) * (b.y - a.y);
    if (std::fabs(den) < 1e-5f) continue;
    // Here ua is the position along the outline edge and ub the position along a-b. Both ranges
    // include their ends, so touching counts as crossing.
    const float ua = ((a.y - e1.y) * (b.x - a.x) - (a.x - e1.x) * (b.y - a.y)) / den;
    const float ub = ((e2.x - e1.x) * (a.y - e1.y) - (e2.y - e1.y) * (a.x - e1.x)) / den;
    if (ua >= 0.0f && ua <= 1.0f && ub >= 0.0f && ub <= 1.0f) return true;
  }
  return false;
}

bool OutlinePath::RemoveOneVertex() {
  const size_t n = vertices.size();
  if (n < 5) return false;
  // A failed attempt rules out one vertex, so n attempts are enough to try every candidate.
  for (size_t attempt = 0; attempt < n; ++attempt) {
    size_t v = n;
    float best = 0.0f;
    for (size_t i = 0; i < n; ++i) {
      if (vertices[i].removalCost < 0.0f) continue;
      // The cost already passed on by removed neighbours is included, which spreads removals
      // instead of wearing down one stretch.
      const float c = vertices[i].removalCost + vertices[i].accumulatedCost;
      if (v == n || c < best) {
        v = i;
        best = c;
      }
    }
    if (v == n) return false;
    OutlineVertex& V = vertices[v];
    OutlineVertex& P = vertices[(v + n - 1) % n];
    OutlineVertex& N = vertices[(v + 1) % n];
    if (V.convexity == -1) {
      const float t = V.pushDistance;
      const Vector2f pp(P.x + t * P.nx, P.y + t * P.ny), np(N.x + t * N.nx, N.y + t * N.ny);
      const Vector2f p2 = Pos(vertices[(v + n - 2) % n]), n2 = Pos(vertices[(v + 2) % n]);
      // Removing a corner replaces four edges with three; each of them must be free of the rest of
      // the outline before anything is changed.
      if (SegmentCrossesOutline(p2, pp) || SegmentCrossesOutline(pp, np) || SegmentCrossesOutline(np, n2)) {
        // Rules the vertex out until a removal nearby puts it on the work list and its cost is
        // computed again.
        V.removalCost = -1.0f;
        continue;
      }
      P.x = pp.x;
      P.y = pp.y;
      N.x = np.x;
      N.y = np.y;
      P.accumulatedCost += V.removalCost;
      N.accumulatedCost += V.removalCost;
      // Both neighbours moved, so the shape changes at the vertices beyond them too. Adding n
      // first keeps the unsigned indices from going below zero.
      for (size_t k : {v + n - 2, v + n - 1, v + 1, v + 2}) workList.push_back(uint32_t(k % n));
    } else {
      if (SegmentCrossesOutline(Pos(P), Pos(N))) {
        V.removalCost = -1.0f;
        continue;
      }
      P.accumulatedCost += V.removalCost;
      N.accumulatedCost += V.removalCost;
      workList.push_back(uint32_t((v + n - 1) % n));
      workList.push_back(uint32_t((v + 1) % n));
    }
    vertices.erase(vertices.begin() + std::ptrdiff_t(v));
    // Erasing shifts the later vertices down by one: after removing vertex 3, the list 1, 2, 4, 5
    // becomes 1, 2, 3, 4.
    for (uint32_t& w : workList)
      if (w > v) --w;
    return true;
  }
  return false;
}

void OutlinePath::CostRemoval(size_t target) {
  workList.clear();
  for (size_t i = 0; i < vertices.size(); ++i) workList.push_back(uint32_t(i));
  for (;;) {
    const size_t count = vertices.size();
    // Costs read the normals of neighbours, so normals and convexity of all listed vertices are
    // brought up to date before the first cost. After the first round the list holds just the
    // surroundings of the last removal.
    for (uint32_t i : workList) {
      ComputeNormal(i);
      ComputeConvexity(i);
    }
    for (uint32_t i : workList) ComputeRemovalCost(i);
    workList.clear();
    const bool removed = RemoveOneVertex();
    if (!(count > target && removed)) break;
  }
  workList.clear();
}

void OutlinePath::ClipToBounds() {
  struct Plane {
    bool vertical;  // boundary x = b, else y = b
    bool keepAbove;
    float b;
  };
  // Clips against the four sides in turn, each pass working on the result of the one before. The
  // box dates from before the simplification, so corners that cost removal pushed beyond it are
  // cut back.
  const Plane planes[4] = {{true, true, minX}, {true, false, maxX}, {false, true, minY}, {false, false, maxY}};
  for (const Plane& pl : planes) {
    std::vector<OutlineVertex> out;
    const size_t n = vertices.size();
    auto inside = [&](const OutlineVertex& q) {
      const float c = pl.vertical ? q.x : q.y;
      return pl.keepAbove ? c >= pl.b : c <= pl.b;
    };
    auto intersect = [&](const OutlineVertex& in, const OutlineVertex& outside) {
      OutlineVertex r = in;
      // On a vertical edge the slope is infinite or NaN. That can only matter for the level
      // boundaries, where the x of the inner vertex is used instead.
      const float k = (outside.y - in.y) / (outside.x - in.x);
      const double e = double(in.y) - double(in.x) * double(k);
      if (pl.vertical) {
        r.x = pl.b;
        r.y = float(e + double(k) * pl.b);
      } else {
        r.x = (std::isinf(k) || std::isnan(k)) ? in.x : float((pl.b - e) / double(k));
        r.y = pl.b;
      }
      return r;
    };
    for (size_t i = 0; i < n; ++i) {
      const OutlineVertex& s = vertices[i];
      const OutlineVertex& e = vertices[(i + 1) % n];
      const bool si = inside(s), ei = inside(e);
      // Each edge writes its end vertex but not its start, which the previous edge has already
      // written.
      if (si && ei) {
        out.push_back(e);
      } else if (ei) {
        out.push_back(intersect(e, s));
        out.push_back(e);
      } else if (si) {
        out.push_back(intersect(s, e));
      }
    }
    vertices.swap(out);
  }
}

void OutlinePath::SplitSimplify(size_t target) {
  const std::vector<OutlineVertex>& src = vertices;
  const size_t n = src.size();
  auto dist2 = [&](size_t a, size_t b) {
    const float dx = src[a].x - src[b].x, dy = src[a].y - src[b].y;
    return dx * dx + dy * dy;
  };
  // Two anchors open the closed outline: d is the vertex farthest from vertex 0, e the one
  // farthest from d. They divide it into the spans d to e and e to d.
  size_t d = 0;
  for (size_t i = 0; i < n; ++i)
    if (dist2(i, 0) > dist2(d, 0)) d = i;
  size_t e = 0;
  for (size_t i = 0; i < n; ++i)
    if (dist2(i, d) >= dist2(e, d)) e = i;
  struct Span {
    int32_t start, end, split, count;
  };
  auto makeSpan = [&](size_t s, size_t t) {
    Span sp{int32_t(s), int32_t(t), -1, 0};
    if (s == t) return sp;
    float best = -1.0f;
    // Finds the vertex farthest from the chord, the last one on a tie, and counts the vertices
    // from s up to but not including t. An empty span keeps split = -1, and push ignores it.
    for (size_t q = s; q != t; q = (q + 1) % n) {
      ++sp.count;
      const float dd = SegmentDistance(src[q], src[s], src[t]);
      if (dd >= best) {
        best = dd;
        sp.split = int32_t(q);
      }
    }
    return sp;
  };
  std::vector<bool> keep(n, false);
  keep[d] = keep[e] = true;
  // The heap orders spans by vertex count, not by distance, so the longest remaining stretch is
  // split first.
  auto less = [](const Span& a, const Span& b) { return a.count < b.count; };
  std::vector<Span> heap;
  auto push = [&](const Span& sp) {
    if (sp.split < 0) return;
    heap.push_back(sp);
    std::push_heap(heap.begin(), heap.end(), less);
  };
  push(makeSpan(d, e));
  push(makeSpan(e, d));
  // The anchors are already kept, so a target of 6 allows 4 splits; the result has at most
  // max(target, 4) vertices.
  const size_t reps = std::max(target, size_t(4)) - 2;
  for (size_t r = 0; r < reps && !heap.empty(); ++r) {
    std::pop_heap(heap.begin(), heap.end(), less);
    const Span sp = heap.back();
    heap.pop_back();
    keep[size_t(sp.split)] = true;
    if (r + 1 == reps) break;
    push(makeSpan(size_t(sp.start), size_t(sp.split)));
    push(makeSpan(size_t(sp.split), size_t(sp.end)));
  }
  std::vector<OutlineVertex> out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(src[i]);
  vertices.swap(out);
}

void OutlinePath::Simplify(int32_t mode, float reduction) {
  // Starts from the saved outline, so repeated calls do not build on one another's reduction.
  vertices = savedVertices;
  const size_t n = vertices.size();
  if (n >= 5) {
    // The share of vertices to keep: 20 vertices with a reduction of 0.25 give a target of 15.
    // Outlines below five vertices are not reduced.
    const size_t target = size_t(double(n) * (1.0 - double(std::clamp(reduction, 0.0f, 1.0f))));
    if (mode == 1)
      CostRemoval(std::max(target, size_t(5)));
    else
      SplitSimplify(target);
  }
  // Cost removal moves vertices away from the solid, which can take an outer outline past its box.
  // Split simplification just drops vertices and needs no clipping.
  if (mode == 1 && kind == kOuter) ClipToBounds();
}

// --- SpriteOutlineGenerator ----------------------------------------------------------------------

void SpriteOutlineGenerator::Generate(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance,
                                      bool holeDetection, uint32_t extrude, int32_t mode, float reduction,
                                      float pushDistance) {
  m_Paths.clear();
  if (!pixels || width <= 0 || height <= 0) return;
  // The two masks start out equal: tracing eats up the working one, while the reference keeps
  // telling solid from hole.
  BuildMask(m_Reference, pixels, width, height, alphaTolerance, extrude);
  BuildMask(m_Working, pixels, width, height, alphaTolerance, extrude);
  double signedArea = 0.0;
  TracedContour contour;
  while (TraceContour(m_Working, m_Reference, contour)) {
    const bool hole = contour.kind == OutlinePath::kHole;
    if (hole && !holeDetection) continue;
    // With automatic reduction, a hole must cover at least a quarter of the image to be kept: 1024
    // units of area in a 64x64 image.
    if (hole && reduction < 0.0f && double(contour.area) < double(width) * double(height) * 0.25) continue;
    OutlinePath path;
    path.vertices.resize(contour.points.size());
    for (size_t i = 0; i < contour.points.size(); ++i) {
      path.vertices[i].x = contour.points[i].x;
      path.vertices[i].y = contour.points[i].y;
    }
    path.width = width;
    path.height = height;
    path.kind = contour.kind;
    path.area = contour.area;
    ReduceAndPushOutline(path, pushDistance);
    path.ComputeBounds();
    // Simplify begins from this copy, so it has to be taken after the reduction and the push.
    path.savedVertices = path.vertices;
    m_Paths.push_back(std::move(path));
    signedArea += hole ? -double(contour.area) : double(contour.area);
  }
  if (reduction < 0.0f) {
    double s = 0.0;
    // Estimates the triangles of the unsimplified outlines: n - 2 for an outer outline of n
    // vertices, 2 for a hole.
    for (const OutlinePath& p : m_Paths) s += p.kind == OutlinePath::kHole ? 2.0 : double(p.vertices.size()) - 2.0;
    const float k = 0.00040690103f;
    // The more area there is per triangle, the less is removed. An area of 4096 with 10 triangles
    // gives 1 - 1.667 / 10, about 0.83; with no triangles the reduction is 0.
    reduction = s > 0.0 ? std::clamp(float(1.0 - double(k) * signedArea / s), 0.0f, 1.0f) : 0.0f;
  }
  for (OutlinePath& p : m_Paths) {
    p.Simplify(mode, reduction);
    for (OutlineVertex& v : p.vertices) {
      // Rounds to the nearest whole coordinate, halves upwards: 2.5 becomes 3 and -0.5 becomes 0.
      // The stored bounds are not recomputed.
      v.x = std::floor(v.x + 0.5f);
      v.y = std::floor(v.y + 0.5f);
    }
  }
}

// Cleans up a copy, so the stored path keeps its collinear vertices. The index is not checked and
// must be below the number of paths.
OutlinePath SpriteOutlineGenerator::GetPath(size_t index) const {
  OutlinePath path = m_Paths[index];
  RemoveNearCollinearVertices(path.vertices);
  return path;
}

// Unites the boxes of all paths; without paths the rectangle is left untouched.
bool SpriteOutlineGenerator::GetBounds(Rectf& rect) const {
  if (m_Paths.empty()) return false;
  float x0 = m_Paths[0].minX, y0 = m_Paths[0].minY, x1 = m_Paths[0].maxX, y1 = m_Paths[0].maxY;
  for (const OutlinePath& p : m_Paths) {
    x0 = std::min(x0, p.minX);
    y0 = std::min(y0, p.minY);
    x1 = std::max(x1, p.maxX);
    y1 = std::max(y1, p.maxY);
  }
  rect = Rectf(x0, y0, x1 - x0, y1 - y0);
  return true;
}

void SpriteOutlineGenerator::Tessellate(dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices,
                                        bool round) const {
  // Without paths the output arrays keep their contents, whereas a failed tessellation further
  // down leaves them empty.
  if (m_Paths.empty()) return;
  outVertices.clear();
  outIndices.clear();
  std::vector<std::vector<Vector2f>> contours;
  for (const OutlinePath& p : m_Paths) {
    std::vector<OutlineVertex> v = p.vertices;
    RemoveNearCollinearVertices(v);
    if (v.empty()) continue;
    std::vector<Vector2f>& c = contours.emplace_back();
    for (const OutlineVertex& q : v) c.push_back(Pos(q));
  }
  std::vector<Vector2f> triangles;
  // Uses the default non-zero rule: a hole runs against its outer contour, so the winding inside
  // it is 1 - 1 = 0 and it stays open.
  if (!TessellateContours(contours, triangles)) return;
  for (const Vector2f& t : triangles) {
    // The tessellator returns loose triangles. Points within 1e-5 of a stored vertex reuse its
    // index; the linear search makes the time grow with the square of the vertex count.
    size_t found = outVertices.size();
    for (size_t i = 0; i < outVertices.size(); ++i)
      if (std::fabs(outVertices[i].x - t.x) <= 1e-5f && std::fabs(outVertices[i].y - t.y) <= 1e-5f) {
        found = i;
        break;
      }
    if (found == outVertices.size()) {
      // 16-bit indices: a triangle set beyond their range is cut at the last whole triangle.
      if (found > 0xFFFF) {
        outIndices.resize_uninitialized(outIndices.size() - outIndices.size() % 3);
        break;
      }
      outVertices.push_back(t);
    }
    outIndices.push_back(uint16_t(found));
  }
  outIndices.resize_uninitialized(outIndices.size() - outIndices.size() % 3);
  // Rounding comes after the merging, so vertices that land on the same whole coordinate remain
  // separate and the indices stay valid.
  if (round)
    for (Vector2f& v : outVertices) v = Vector2f(std::floor(v.x + 0.5f), std::floor(v.y + 0.5f));
}
