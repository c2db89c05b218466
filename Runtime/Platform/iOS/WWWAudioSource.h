#pragma once
// An audio clip fed from a web request's body: the request as the clip's download source (its
// partial data under the request's lock, its progress, its URL with the user-info redacted),
// made into a clip by the audio module. Main thread.

#include <cstdint>

class Object;
class WWW;

/// A new clip fed from the request (stream, second creation flag and audio type, 0 for the
/// URL's extension, as the clip attaches a stream), holding a reference on the request; null
/// without the audio module or when the clip refuses the source (its error is logged).
Object* CreateAudioClipFromWWW(WWW& request, bool stream, bool secondFlag, int32_t audioType);
