#pragma once
// Background work done on behalf of a caller (loading objects or a scene, unloading unused
// assets): a reference-counted operation that reports whether it is done and how far it has
// come, carries a scheduling priority and a scene-activation switch, and calls a completion
// callback on the main thread when it finishes.
//
// PreloadManagerOperation is the base of everything the preload manager runs: Perform is the
// loading-thread half, IntegrateTimeSliced and IntegrateOnMainThread the main-thread half.
// Its state only moves forward: 0 queued or performing, 1 performed (written by the loading
// thread), 2 done (written by the main thread), each published with a full barrier.

#include <atomic>
#include <cstdint>

class Object;

class AsyncOperation {
 public:
  /// Called on the main thread with the owner object and the user data.
  using CompletionCallback = void (*)(Object* owner, void* userData);
  /// Releases the user data; runs after the callback, or alone when the operation is dropped.
  using CompletionCleanup = void (*)(void* userData);

  /// One reference, the creator's.
  AsyncOperation() = default;
  AsyncOperation(const AsyncOperation&) = delete;
  AsyncOperation& operator=(const AsyncOperation&) = delete;

  virtual ~AsyncOperation();
  virtual bool IsDone() const = 0;
  virtual float GetProgress() const = 0;
  virtual int32_t GetPriority() const { return 0; }
  virtual void SetPriority(int32_t) {}
  virtual bool GetAllowSceneActivation() const { return true; }
  virtual void SetAllowSceneActivation(bool) {}

  /// Atomic, any thread. Operations are made with `new`; the last Release deletes.
  void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
  void Release();
  int32_t GetRetainCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

  /// Stores the four values (the owner as its instance id, 0 for none). All nulls clear a
  /// registration without running anything.
  void SetCompletionCallback(CompletionCallback callback, Object* owner, void* userData, CompletionCleanup cleanup);
  bool HasCompletionCallback() const { return m_Callback != nullptr; }
  /// Main thread: resolves the owner, calls the callback when the owner exists, then the
  /// cleanup either way, and forgets the callback.
  void InvokeCompletionCallback();
  /// The operation is dropped unperformed: the cleanup runs, the callback does not.
  void CancelCompletionCallback();

 private:
  std::atomic<int32_t> m_RefCount{1};
  CompletionCallback m_Callback = nullptr;
  CompletionCleanup m_Cleanup = nullptr;
  void* m_UserData = nullptr;
  int32_t m_OwnerInstanceID = 0;
};

class PreloadManagerOperation : public AsyncOperation {
 public:
  enum State : int32_t {
    kStateQueued = 0,
    kStatePerformed = 1,
    kStateDone = 2,
  };

  bool IsDone() const override { return GetState() == kStateDone; }
  float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
  int32_t GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
  void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

  /// The loading-thread work.
  virtual void Perform() = 0;
  /// Main thread, every step while this is the head of the in-progress list (also while it is
  /// still performing): part of the main-thread work within the budget; true once none is left.
  virtual bool IntegrateTimeSliced(int32_t budgetMilliseconds);
  /// Main thread, once, after the state reached 1 and IntegrateTimeSliced returned true.
  virtual void IntegrateOnMainThread();
  /// True makes the next per-frame step wait for every operation (a synchronous request).
  virtual bool MustCompleteNextFrame() const;
  /// False makes the loading thread wait after Perform until this one is integrated.
  virtual bool CanPerformWhileIntegrating() const;

  State GetState() const { return State(m_State.load(std::memory_order_seq_cst)); }
  /// Publishes a later state (the preload manager's business). The sequentially consistent
  /// store is the barrier: every write made before it is seen by whoever reads the new state.
  void SetState(State state) { m_State.store(state, std::memory_order_seq_cst); }
  void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }
  /// Where the persistent manager's loaders write the progress.
  std::atomic<float>& GetProgressTarget() { return m_Progress; }

 private:
  std::atomic<int32_t> m_State{kStateQueued};
  std::atomic<int32_t> m_Priority{0};
  std::atomic<float> m_Progress{0.0f};
};
