// VeltoEngine.ClockUtil's bodies.
#include "Managed/Engine/ClockUtil.h"

#include <cmath>

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace VeltoEngine {

void ClockUtil::StaticCtor() {
  System::DateTime value;
  value.dateData = uint64_t(kEpochTicks) | (uint64_t(1) << 62);  // kind UTC
  epoch = value;
}

int64_t ClockUtil::ToUnixTimeMillisecondsBody(System::DateTime date) {
  const System::DateTime universal = date.ToUniversalTime();
  const System::DateTime origin = epoch;
  // The difference's total milliseconds, as a time span gives them: ticks times 1/10000.
  const double milliseconds = double(universal.get_Ticks() - origin.get_Ticks()) * (1.0 / 10000.0);
  if (!(milliseconds >= -9223372036854775808.5 && milliseconds < 9223372036854775807.5))
    RuntimeApi::RaiseOverflowException();
  return int64_t(std::nearbyint(milliseconds));  // the default rounding: halves to the even neighbour
}

}  // namespace VeltoEngine
