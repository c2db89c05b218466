// A thin adapter over GLU's polygon tessellator: non-zero or odd winding, two coordinates
// (z = 0), no normal given, triangles only, intersections combined into new vertices.
#include "Runtime/Meshes/Outlines/OutlineTessellator.h"

#include <GL/glu.h>

#include <deque>

namespace {
struct TessContext {
  std::deque<Vector2f> created;  // vertices made by the combine callback; stable addresses
  std::vector<Vector2f>* triangles = nullptr;
  bool failed = false;
};

void GLAPIENTRY OnBegin(GLenum, void*) {}
// Setting an edge-flag callback makes the tessellator emit independent triangles only.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY OnVertex(void* vertex, void* data) {
  static_cast<TessContext*>(data)->triangles->push_back(*static_cast<const Vector2f*>(vertex));
}
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
  TessContext* ctx = static_cast<TessContext*>(data);
  ctx->created.push_back(Vector2f(float(coords[0]), float(coords[1])));
  *out = &ctx->created.back();
}
void GLAPIENTRY OnError(GLenum, void* data) { static_cast<TessContext*>(data)->failed = true; }

using Callback = void(GLAPIENTRY*)();
}  // namespace

bool TessellateContours(const std::vector<std::vector<Vector2f>>& contours, std::vector<Vector2f>& triangles,
                        ContourWinding winding) {
  triangles.clear();
  GLUtesselator* tess = gluNewTess();
  if (!tess) return false;
  TessContext ctx;
  ctx.triangles = &triangles;
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdgeFlag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                  winding == ContourWinding::kOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
  gluTessNormal(tess, 0.0, 0.0, 0.0);
  // GLU reads the coordinates when the polygon ends, so they live until then.
  std::vector<std::vector<GLdouble>> coords(contours.size());
  gluTessBeginPolygon(tess, &ctx);
  for (size_t c = 0; c < contours.size(); ++c) {
    const std::vector<Vector2f>& contour = contours[c];
    if (contour.empty()) continue;
    coords[c].resize(contour.size() * 3);
    gluTessBeginContour(tess);
    for (size_t i = 0; i < contour.size(); ++i) {
      GLdouble* p = &coords[c][i * 3];
      p[0] = contour[i].x;
      p[1] = contour[i].y;
      p[2] = 0.0;
      gluTessVertex(tess, p, const_cast<Vector2f*>(&contour[i]));
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  if (ctx.failed || triangles.size() % 3 != 0) {
    triangles.clear();
    return false;
  }
  return true;
}
