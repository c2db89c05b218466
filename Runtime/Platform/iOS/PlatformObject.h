#pragma once
// Platform objects that managed code holds by handle (the system ad banner and interstitial):
// the managed destroy operations release them through these.

class PlatformObject {
 public:
  virtual ~PlatformObject() = default;
};

/// Releases the object behind the handle (null releases nothing).
void ReleaseObjCObject(void* handle);
/// The same, doing nothing for a null handle.
void ReleaseObjCObjectIfAny(void* handle);
