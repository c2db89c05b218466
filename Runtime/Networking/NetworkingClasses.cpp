#include "Runtime/Networking/NetworkingClasses.h"

#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Objects/ClassRegistry.h"

void RegisterNetworkingClasses() {
  AddClassImplementation(MakeClassImplementation<NetworkManager>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<NetworkView>(nullptr, nullptr, nullptr));
}
