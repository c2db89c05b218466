#pragma once
// How the scripting host waits for a web request without linking the web layer: the layer
// that defines the request installs its completion scheduler here at start-up (and removes it
// at clean-up); coroutines that yield a request hand it their resumption through it. Main
// thread only.

class Object;
class WWW;

/// Runs callback(behaviour, userData) once the request is done; cleanup(userData) runs
/// afterwards in every case, also when the behaviour is destroyed first.
using WebRequestCompletionScheduler = void (*)(WWW* request, void (*callback)(Object* behaviour, void* userData),
                                               Object* behaviour, void* userData, void (*cleanup)(void* userData));

/// Null removes the scheduler.
void SetWebRequestCompletionScheduler(WebRequestCompletionScheduler scheduler);
/// Null while no web layer is started.
WebRequestCompletionScheduler GetWebRequestCompletionScheduler();
