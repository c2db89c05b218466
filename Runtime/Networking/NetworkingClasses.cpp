/*
 * Adds the networking classes to the class registry. Only the NetworkView entry carries a
 * callback; it makes RegisterRPCName the receiver of RPC names, so the manager can learn the names
 * that scripts declare.
 */
#include "Runtime/Networking/NetworkingClasses.h"

#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/RPCInvocation.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/GameScriptCache.h"

void RegisterNetworkingClasses() {
  AddClassImplementation(MakeClassImplementation<NetworkManager>(nullptr, nullptr, nullptr));
  // The view class installs the scripting layer's RPC-name hook.
  AddClassImplementation(
      MakeClassImplementation<NetworkView>([] { SetRPCMethodCallback(&RegisterRPCName); }, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<MasterServerInterface>(nullptr, nullptr, nullptr));
}
