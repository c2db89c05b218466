#include "Runtime/Platform/iOS/PlatformObject.h"

void ReleaseObjCObject(void* handle) {
  // A null handle from managed code releases nothing rather than ending the process.
  delete static_cast<PlatformObject*>(handle);
}

void ReleaseObjCObjectIfAny(void* handle) {
  if (handle) delete static_cast<PlatformObject*>(handle);
}
