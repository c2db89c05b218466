#pragma once
// The managed handles of engine operations that run in the background: VeltoEngine.AsyncOperation
// and the two bundle requests over it, AssetBundleCreateRequest (loading a bundle) and
// AssetBundleRequest (loading assets out of one). Each is a thin wrapper over internal calls;
// its one field is the native operation, of which the managed object holds a reference until
// it is finalized. VeltoEngine.AssetBundle is the wrapper of a loaded bundle.
//
// Every call on an operation without its native side raises System.NullReferenceException
// ("GetRef").

#include "Managed/Engine/CoroutineYield.h"
#include "Managed/Engine/Object.h"

class AsyncOperation;
class AssetBundleLoadFromAsyncOperation;
class AssetBundleRequest;

namespace VeltoEngine {

struct AsyncOperation : CoroutineYield {
  VELTO_MANAGED_CLASS_BODY(AsyncOperation);
  /// The native operation; null before it is bound and after InternalDestroy.
  ::AsyncOperation* m_Ptr;

  void Ctor() {}
  /// Drops the managed side's reference of the native operation.
  void InternalDestroy();
  bool get_isDone();
  float get_progress();
  int32_t get_priority();
  /// A negative priority is logged as an error and becomes 0.
  void set_priority(int32_t priority);
  bool get_allowSceneActivation();
  void set_allowSceneActivation(bool allow);
  /// InternalDestroy; an exception it raises is passed on after the base finalizer's work
  /// (which is none).
  void Finalize() { InternalDestroy(); }

  /// A new managed operation over `operation`, holding one reference of it (none for null).
  static AsyncOperation* Wrap(::AsyncOperation* operation);

 protected:
  static AsyncOperation* Wrap(ManagedClass* klass, ::AsyncOperation* operation);
};

struct AssetBundle : Object {
  VELTO_MANAGED_CLASS_BODY(AssetBundle);
};

/// Over an asset-bundle load operation.
struct AssetBundleCreateRequest : AsyncOperation {
  VELTO_MANAGED_CLASS_BODY(AssetBundleCreateRequest);
  static AssetBundleCreateRequest* Wrap(::AssetBundleLoadFromAsyncOperation* operation);
  void Finalize() { AsyncOperation::Finalize(); }
  /// The loaded bundle's wrapper; null until the load succeeded.
  AssetBundle* get_assetBundle();
  /// Loads the bundle even when its data were built for another runtime version.
  void DisableCompatibilityChecks();
};

/// Over an asset request of a loaded bundle.
struct AssetBundleRequest : AsyncOperation {
  VELTO_MANAGED_CLASS_BODY(AssetBundleRequest);
  static AssetBundleRequest* Wrap(::AssetBundleRequest* operation);
  void Finalize() { AsyncOperation::Finalize(); }
  /// The first asset of the requested type (or the main asset); null before the request is done.
  Object* get_asset();
  /// Every asset of the requested type; empty before the request is done.
  ManagedArrayOf<Object*>* get_allAssets();
};

}  // namespace VeltoEngine
