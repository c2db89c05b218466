/*
 * Runs a new outline generator over the pixels of each request and copies its paths, one point
 * list per path, into the caller's vector, whose earlier contents are dropped first.
 */
#include "Runtime/Meshes/Renderers/SpriteOutlineTracer.h"

#include "Runtime/Meshes/Outlines/SpriteOutlineGenerator.h"

void TraceSpriteOutlines(const SpriteOutlineRequest& request, std::vector<dynamic_array<Vector2f>>& outlines) {
  outlines.clear();
  SpriteOutlineGenerator generator;
  generator.Generate(reinterpret_cast<const uint8_t*>(request.pixels), request.width, request.height,
                     request.alphaTolerance, request.holeDetection, request.extrude, request.mode, request.reduction,
                     request.pushDistance);
  outlines.reserve(generator.GetPathCount());
  for (size_t i = 0; i < generator.GetPathCount(); ++i) {
    const OutlinePath path = generator.GetPath(i);
    // The reserve above fits every path, so the lists are not moved while this one is filled.
    dynamic_array<Vector2f>& out = outlines.emplace_back(kMemDefault);
    out.reserve(path.vertices.size());
    for (const OutlineVertex& v : path.vertices) out.push_back(Vector2f(v.x, v.y));
  }
}
