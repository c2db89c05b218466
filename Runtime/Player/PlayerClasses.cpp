#include "Runtime/Player/PlayerClasses.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/TimeManager.h"

void RegisterPlayerClasses() {
  AddClassImplementation(MakeClassImplementation<TimeManager>(nullptr, nullptr, nullptr));
}
