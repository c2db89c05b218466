#include "Runtime/Core/Memory/EngineRuntimeStatics.h"

#include "Runtime/Core/Memory/RuntimeStatic.h"

namespace {
RuntimeStatic<WindZoneList> g_WindZoneList(kMemPhysics, 16, nullptr, nullptr, kRuntimeStaticCreateAtStartup);
RuntimeStatic<ApplicationInfoRecord> g_ApplicationInfo(kMemManager, 16, nullptr, nullptr,
                                                       kRuntimeStaticCreateAtStartup);
}  // namespace

WindZoneList& GetWindZoneList() {
  g_WindZoneList.CreateIfAbsent();  // read before the start-up callbacks ran
  return *g_WindZoneList;
}

ApplicationInfoRecord& GetApplicationInfoRecord() {
  g_ApplicationInfo.CreateIfAbsent();
  return *g_ApplicationInfo;
}
