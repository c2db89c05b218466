/*
 * Checks that the shadow cache keeps one record per key, answers null for unknown keys, and on
 * ReleaseAll empties itself and gives its temporary texture back.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraShadowCache.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

TEST_F(CameraTest, ShadowCacheKeepsTheFirstRecordAndReturnsItsMapsToThePool) {
  RenderingTestServices services;
  TemporaryRenderTextureRequest request;
  request.name = "ShadowMap";
  CameraShadowCache cache;
  CachedShadowData first;
  first.shadowMap = services.camera.AcquireTemporaryRenderTexture(request);
  first.lightShadowData = Vector4f(1, 0, 0, 0);
  CachedShadowData second;
  second.lightShadowData = Vector4f(2, 0, 0, 0);
  cache.Insert(7, first);
  // A second insert under key 7 does not replace the record, so x stays 1 instead of becoming 2.
  cache.Insert(7, second);
  cache.Insert(9, CachedShadowData{});  // no map: nothing to release
  ASSERT_NE(cache.Find(7), nullptr);
  EXPECT_EQ(cache.Find(7)->lightShadowData.x, 1.0f);
  EXPECT_EQ(cache.Find(8), nullptr);
  cache.ReleaseAll();
  EXPECT_EQ(cache.GetCount(), 0u);
  EXPECT_EQ(services.camera.releasedTemporaries, 1);
  EXPECT_EQ(cache.Find(7), nullptr);
}
