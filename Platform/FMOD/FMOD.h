#pragma once
// Our small sound kit: the system object the engine's audio starts, its outputs, sounds,
// channels, channel groups and DSP units, written from the calls the audio code makes. A mixer
// pulls blocks of the DSP buffer length through channels, groups and the master group into the
// output. Outputs: SDL2 (float32 stereo; its library is loaded when an SDL output is first asked
// for, so a process that plays no sound through it never loads it), "no sound" (mixes and
// discards on a clock thread) and a capture output for tests that mixes only when stepped by hand.
//
// Every operation returns a result code (0 success). The state is guarded by one lock; channel
// end notices are queued by the mixer and delivered on the caller's thread in System::update.
//
// How the layer differs from the kit it stands in for: the mix is always stereo, whatever the
// speaker mode, and past the software channel count the least important voices (by priority, then
// audibility) go virtual; the memory callbacks are kept but the layer allocates from the C++ heap.
// The DSP graph beyond the groups' chains (addInput, disconnectAll) is structure only, except a
// unit's output connection (its mix scales what the unit passes on, its input while bypassed) and
// the dry path around it (addBypassConnection: its mix scales the unit's input, added beside it);
// units never get more than a block of the buffer length (the SDL callback is cut into blocks); a
// unit leaves its chain with remove() and can be played as a sound (playDSP: it reads silence each
// block). Groups scale their channels' pitch, count their channels and pass nothing while their
// head unit is inactive. 3D channels blend distance attenuation (the custom rolloff callback's
// gain, asked on the caller's thread in update(), else the kit's own inverse rolloff), the
// listener's side and the Doppler shift of both velocities (340 units per second times the distance
// factor) by their pan level. Mono data away from its edges is resampled four frames at a time in
// 32.32 fixed point. The kit's own unit type is a one-pole low-pass. An invalid handle answers 36
// (the engine's file callbacks answer 33 for a missing file handle). Streams fed while playing and
// the SDL device events are not there yet.

#include <cstdint>
#include <vector>

using FMOD_RESULT = int32_t;
using FMOD_MODE = uint32_t;
using FMOD_TIMEUNIT = uint32_t;

// Result codes the engine relies on; other codes below 96 exist only as texts.
enum : FMOD_RESULT {
  FMOD_OK = 0,
  FMOD_ERR_CHANNEL_ALLOC = 10,
  FMOD_ERR_FILE_BAD = 19,
  FMOD_ERR_FILE_COULDNOTSEEK = 20,
  FMOD_ERR_FILE_EOF = 22,
  FMOD_ERR_FILE_NOTFOUND = 23,
  FMOD_ERR_FORMAT = 25,
  FMOD_ERR_INITIALIZED = 31,
  /// What the engine's file callbacks answer for a missing file handle.
  FMOD_ERR_FILE_NOHANDLE = 33,
  FMOD_ERR_INVALID_HANDLE = 36,
  FMOD_ERR_INVALID_PARAM = 37,
  FMOD_ERR_MEMORY = 43,
  FMOD_ERR_NOTREADY = 54,
  FMOD_ERR_OUTPUT_INIT = 60,
  FMOD_ERR_UNINITIALIZED = 79,
  FMOD_ERR_UNSUPPORTED = 80,
};
/// The text of a result code; "Unknown error." beyond the table.
const char* FMOD_ErrorString(FMOD_RESULT result);

// Open-mode bits.
enum : FMOD_MODE {
  FMOD_DEFAULT = 0,
  FMOD_LOOP_OFF = 0x1,
  FMOD_LOOP_NORMAL = 0x2,
  FMOD_LOOP_BIDI = 0x4,
  FMOD_2D = 0x8,
  FMOD_3D = 0x10,
  FMOD_HARDWARE = 0x20,
  FMOD_SOFTWARE = 0x40,
  FMOD_CREATESTREAM = 0x80,
  FMOD_CREATESAMPLE = 0x100,
  FMOD_CREATECOMPRESSEDSAMPLE = 0x200,
  FMOD_OPENUSER = 0x400,
  FMOD_OPENMEMORY = 0x800,
  FMOD_OPENRAW = 0x1000,
  FMOD_ACCURATETIME = 0x4000,
  FMOD_MPEGSEARCH = 0x8000,
  FMOD_NONBLOCKING = 0x10000,
  FMOD_IGNORETAGS = 0x2000000,
};
enum : FMOD_TIMEUNIT {
  FMOD_TIMEUNIT_MS = 1,
  FMOD_TIMEUNIT_PCM = 2,
  FMOD_TIMEUNIT_PCMBYTES = 4,
  FMOD_TIMEUNIT_RAWBYTES = 8
};
enum FMOD_DELAYTYPE : int32_t {
  FMOD_DELAYTYPE_END_MS = 0,
  FMOD_DELAYTYPE_DSPCLOCK_START = 1,
  FMOD_DELAYTYPE_DSPCLOCK_END = 2,
  FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
};
enum FMOD_OUTPUTTYPE : int32_t {
  FMOD_OUTPUTTYPE_AUTODETECT = 0,
  FMOD_OUTPUTTYPE_NOSOUND = 2,
  FMOD_OUTPUTTYPE_SDL = 3,
  /// Mixes only when System::stepCapture is called.
  FMOD_OUTPUTTYPE_CAPTURE = 4,
};
enum FMOD_SOUND_FORMAT : int32_t {
  FMOD_SOUND_FORMAT_NONE = 0,
  FMOD_SOUND_FORMAT_PCM16 = 2,
  FMOD_SOUND_FORMAT_PCMFLOAT = 5
};
enum FMOD_OPENSTATE : int32_t { FMOD_OPENSTATE_READY = 0, FMOD_OPENSTATE_LOADING = 1, FMOD_OPENSTATE_ERROR = 2 };
enum FMOD_CHANNEL_CALLBACKTYPE : int32_t { FMOD_CHANNEL_CALLBACKTYPE_END = 0 };
enum FMOD_SYSTEM_CALLBACKTYPE : int32_t { FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0 };
enum : int32_t { FMOD_CHANNEL_FREE = -1 };
/// Speaker modes: 1 mono, 2 stereo, ... 7 the widest; the mix is always two channels here.
using FMOD_SPEAKERMODE = int32_t;

struct FMOD_VECTOR {
  float x, y, z;
};
struct FMOD_GUID {
  uint32_t data[4];
};
struct FMOD_REVERB_CHANNELPROPERTIES {
  int32_t direct, room;
  uint32_t flags;
  void* connectionPoint;
};

namespace FMOD {
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
}  // namespace FMOD
using FMOD_SOUND = FMOD::Sound;
using FMOD_CHANNEL = FMOD::Channel;
using FMOD_SYSTEM = FMOD::System;

using FMOD_SOUND_PCMREADCALLBACK = FMOD_RESULT (*)(FMOD_SOUND* sound, void* data, unsigned int datalen);
using FMOD_SOUND_PCMSETPOSCALLBACK = FMOD_RESULT (*)(FMOD_SOUND* sound, int subsound, unsigned int position,
                                                     FMOD_TIMEUNIT postype);
using FMOD_FILE_OPENCALLBACK = FMOD_RESULT (*)(const char* name, int unicode, unsigned int* filesize, void** handle,
                                               void** userdata);
using FMOD_FILE_CLOSECALLBACK = FMOD_RESULT (*)(void* handle, void* userdata);
using FMOD_FILE_READCALLBACK = FMOD_RESULT (*)(void* handle, void* buffer, unsigned int sizebytes,
                                               unsigned int* bytesread, void* userdata);
using FMOD_FILE_SEEKCALLBACK = FMOD_RESULT (*)(void* handle, unsigned int pos, void* userdata);
using FMOD_CHANNEL_CALLBACK = FMOD_RESULT (*)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1,
                                              void* commanddata2);
using FMOD_SYSTEM_CALLBACK = FMOD_RESULT (*)(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1,
                                             void* commanddata2);
using FMOD_3D_ROLLOFFCALLBACK = float (*)(FMOD_CHANNEL* channel, float distance);
using FMOD_MEMORY_ALLOCCALLBACK = void* (*)(unsigned int size, uint32_t type, const char* source);
using FMOD_MEMORY_REALLOCCALLBACK = void* (*)(void* ptr, unsigned int size, uint32_t type, const char* source);
using FMOD_MEMORY_FREECALLBACK = void (*)(void* ptr, uint32_t type, const char* source);

/// Creation information (216 bytes, the first field holding that size).
struct FMOD_CREATESOUNDEXINFO {
  int32_t cbsize;
  unsigned int length;
  unsigned int fileoffset;
  int32_t numchannels;
  int32_t defaultfrequency;
  FMOD_SOUND_FORMAT format;
  unsigned int decodebuffersize;
  int32_t initialsubsound;
  int32_t numsubsounds;
  int32_t suggestedsoundtype;
  FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
  FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
  FMOD_FILE_OPENCALLBACK useropen;
  FMOD_FILE_CLOSECALLBACK userclose;
  FMOD_FILE_READCALLBACK userread;
  FMOD_FILE_SEEKCALLBACK userseek;
  void* userdata;
  uint8_t reserved[216 - 4 * 10 - 8 * 7];
};
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 216, "the creation record is 216 bytes");

struct FMOD_DSP_STATE {
  FMOD::DSP* instance;
  void* plugindata;
};
using FMOD_DSP_READCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                              unsigned int length, int inchannels, int outchannels);
using FMOD_DSP_CREATECALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_RELEASECALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_RESETCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_SETPOSITIONCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, unsigned int position);
using FMOD_DSP_SETPARAMCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, int index, float value);
using FMOD_DSP_GETPARAMCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);
/// One parameter of a unit (56 bytes).
struct FMOD_DSP_PARAMETERDESC {
  float min;
  float max;
  float defaultval;
  char name[16];
  char label[16];
  const char* description;
};
static_assert(sizeof(FMOD_DSP_PARAMETERDESC) == 56, "a parameter description is 56 bytes");
/// A unit's description; `userdata` becomes the unit's user data at creation.
struct FMOD_DSP_DESCRIPTION {
  char name[32];
  uint32_t version;
  int32_t channels;
  FMOD_DSP_CREATECALLBACK create;
  FMOD_DSP_RELEASECALLBACK release;
  FMOD_DSP_RESETCALLBACK reset;
  FMOD_DSP_READCALLBACK read;
  FMOD_DSP_SETPOSITIONCALLBACK setposition;
  int32_t numparameters;
  FMOD_DSP_PARAMETERDESC* paramdesc;
  FMOD_DSP_SETPARAMCALLBACK setparameter;
  FMOD_DSP_GETPARAMCALLBACK getparameter;
  int32_t configwidth;
  int32_t configheight;
  void* userdata;
  void* reserved;
};
static_assert(sizeof(FMOD_DSP_DESCRIPTION) == 136, "a unit description is 136 bytes");
/// The kit's own unit types this layer provides.
enum FMOD_DSP_TYPE : int32_t {
  FMOD_DSP_TYPE_UNKNOWN = 0,
  /// A one-pole low-pass filter; parameter 0 is the cut-off in Hz (10..22000, 5000).
  FMOD_DSP_TYPE_LOWPASS_SIMPLE = 11,
};

/// The first driver's abilities as the capture output reports them (tests set them).
struct FMOD_CAPTURE_DRIVER {
  int32_t driverCount = 1;
  FMOD_SPEAKERMODE speakerMode = 2;
  int32_t sampleRate = 48000;
  /// Software rates above this are refused with 37.
  int32_t maxSampleRate = 96000;
};

/// Memory overrides; the kit's own allocations go through them once set.
FMOD_RESULT FMOD_Memory_Initialize(void* pool, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                   FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                                   uint32_t memtypeflags);
FMOD_RESULT FMOD_System_Create(FMOD::System** system);

namespace FMOD {

/// The output type new systems start with (the player's default is SDL; tests pick the capture).
void SetDefaultOutputType(FMOD_OUTPUTTYPE type);
/// What the capture output reports as its driver.
void SetCaptureDriver(const FMOD_CAPTURE_DRIVER& driver);

class System {
 public:
  FMOD_RESULT release();
  FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                            FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, int blockalign);
  FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
  FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
  FMOD_RESULT getNumDrivers(int* numdrivers);
  FMOD_RESULT getDriver(int* driver);
  FMOD_RESULT setDriver(int driver);
  FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
  FMOD_RESULT getDriverCaps(int id, uint32_t* caps, int* controlpaneloutputrate,
                            FMOD_SPEAKERMODE* controlpanelspeakermode);
  FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE mode);
  FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* mode);
  FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
  FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
  FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels,
                                int resamplemethod);
  FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                int* maxinputchannels, int* resamplemethod, int* bits);
  FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
  FMOD_RESULT init(int maxchannels, uint32_t flags, void* extradriverdata);
  FMOD_RESULT close();
  /// Delivers end notices and runs the 3D pass: with a custom rolloff callback installed,
  /// each 3D channel's distance gain is asked of it here, on the caller's thread.
  FMOD_RESULT update();
  FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
  FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
  FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
  FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
  FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                      const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
  FMOD_RESULT getMasterChannelGroup(ChannelGroup** group);
  FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** group);
  FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
  FMOD_RESULT createSound(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
  FMOD_RESULT createStream(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
  FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
  /// A unit of one of the kit's own types; 80 for a type this layer lacks.
  FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
  FMOD_RESULT playSound(int channelid, Sound* sound, bool paused, Channel** channel);
  /// Plays a unit as a sound: each block the unit reads silence and its output is the
  /// channel's signal. The channel ends when the unit is released.
  FMOD_RESULT playDSP(int channelid, DSP* dsp, bool paused, Channel** channel);
  FMOD_RESULT getChannelsPlaying(int* channels);
  FMOD_RESULT setUserData(void* userdata);
  FMOD_RESULT getUserData(void** userdata);

  /// Capture output only: mixes `frames` frames and appends them (stereo, interleaved) to `out`.
  FMOD_RESULT stepCapture(unsigned int frames, std::vector<float>* out);
  /// Tells the system that the output's device list changed (the SDL output's device events).
  void NotifyDeviceListChanged();

  struct Impl;
  Impl* impl() { return m_Impl; }

 private:
  friend FMOD_RESULT(::FMOD_System_Create)(FMOD::System** system);
  System();
  ~System();
  Impl* m_Impl;
};

class Sound {
 public:
  FMOD_RESULT release();
  FMOD_RESULT getNumSubSounds(int* numsubsounds);
  FMOD_RESULT getSubSound(int index, Sound** subsound);
  FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy);
  FMOD_RESULT setUserData(void* userdata);
  FMOD_RESULT getUserData(void** userdata);
  FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT startunit, unsigned int loopend,
                            FMOD_TIMEUNIT endunit);
  FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT startunit, unsigned int* loopend,
                            FMOD_TIMEUNIT endunit);
  FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT unit);
  FMOD_RESULT getFormat(int* channels, float* frequency);
  FMOD_RESULT getMode(FMOD_MODE* mode);
  FMOD_RESULT setMode(FMOD_MODE mode);

  struct Impl;
  Impl* impl() { return m_Impl; }
  explicit Sound(Impl* impl) : m_Impl(impl) {}

 private:
  Impl* m_Impl;
};

class Channel {
 public:
  FMOD_RESULT stop();
  FMOD_RESULT isPlaying(bool* playing);
  FMOD_RESULT setPaused(bool paused);
  FMOD_RESULT getPaused(bool* paused);
  FMOD_RESULT setVolume(float volume);
  FMOD_RESULT getVolume(float* volume);
  FMOD_RESULT setFrequency(float frequency);
  FMOD_RESULT getFrequency(float* frequency);
  FMOD_RESULT setPan(float pan);
  FMOD_RESULT setMute(bool mute);
  FMOD_RESULT setPriority(int priority);
  FMOD_RESULT setMode(FMOD_MODE mode);
  FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT unit);
  FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT unit);
  FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned int hi, unsigned int lo);
  FMOD_RESULT getDelay(FMOD_DELAYTYPE type, unsigned int* hi, unsigned int* lo);
  FMOD_RESULT setChannelGroup(ChannelGroup* group);
  FMOD_RESULT getChannelGroup(ChannelGroup** group);
  FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
  FMOD_RESULT setUserData(void* userdata);
  FMOD_RESULT getUserData(void** userdata);
  FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
  FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties);
  FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
  FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
  FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
  FMOD_RESULT set3DDopplerLevel(float level);
  FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
  FMOD_RESULT set3DPanLevel(float level);
  FMOD_RESULT set3DSpread(float angle);
  FMOD_RESULT getCurrentSound(Sound** sound);

  struct Impl;
  Impl* impl() { return m_Impl; }
  explicit Channel(Impl* impl) : m_Impl(impl) {}

 private:
  Impl* m_Impl;
};

class ChannelGroup {
 public:
  FMOD_RESULT release();
  FMOD_RESULT addGroup(ChannelGroup* group);
  /// The group this one mixes into (null for the master group and for unattached groups).
  FMOD_RESULT getParentGroup(ChannelGroup** group);
  FMOD_RESULT setVolume(float volume);
  FMOD_RESULT getVolume(float* volume);
  FMOD_RESULT setPaused(bool paused);
  FMOD_RESULT setMute(bool mute);
  /// Scales the frequency of every channel below the group.
  FMOD_RESULT setPitch(float pitch);
  FMOD_RESULT getPitch(float* pitch);
  /// Channels in this group itself that have not ended.
  FMOD_RESULT getNumChannels(int* channels);
  FMOD_RESULT getNumGroups(int* groups);
  FMOD_RESULT getGroup(int index, ChannelGroup** group);
  FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
  FMOD_RESULT getDSPHead(DSP** dsp);
  FMOD_RESULT getName(char* name, int namelen);

  struct Impl;
  Impl* impl() { return m_Impl; }
  explicit ChannelGroup(Impl* impl) : m_Impl(impl) {}

 private:
  Impl* m_Impl;
};

/// A connection between two units: its mix scales the signal it carries.
class DSPConnection {
 public:
  FMOD_RESULT setMix(float volume);
  FMOD_RESULT getMix(float* volume);

  struct Impl;
  explicit DSPConnection(Impl* impl) : m_Impl(impl) {}

 private:
  Impl* m_Impl;
};

class DSP {
 public:
  FMOD_RESULT release();
  FMOD_RESULT getInput(int index, DSP** input, DSPConnection** connection);
  /// The unit it feeds; `connection` receives the unit's output (wet) connection, whose mix
  /// scales what the unit passes on.
  FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** connection);
  FMOD_RESULT getNumInputs(int* numinputs);
  FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
  FMOD_RESULT disconnectAll(bool inputs, bool outputs);
  /// Takes the unit out of the group chain it sits in, joining its inputs to its output.
  FMOD_RESULT remove();
  FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
  /// Connects the unit's input straight to its output as well (a dry path around the unit, mix 1
  /// until set); a second call answers the same connection.
  FMOD_RESULT addBypassConnection(DSPConnection** connection);
  FMOD_RESULT setBypass(bool bypass);
  FMOD_RESULT getBypass(bool* bypass);
  /// An inactive group head passes nothing: the group and everything below it are silent.
  FMOD_RESULT setActive(bool active);
  FMOD_RESULT getActive(bool* active);
  FMOD_RESULT setUserData(void* userdata);
  FMOD_RESULT getUserData(void** userdata);
  FMOD_RESULT reset();
  FMOD_RESULT setPosition(unsigned int position);
  FMOD_RESULT getNumParameters(int* count);
  FMOD_RESULT getParameterInfo(int index, FMOD_DSP_PARAMETERDESC* description);
  FMOD_RESULT setParameter(int index, float value);
  FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);

  struct Impl;
  Impl* impl() { return m_Impl; }
  explicit DSP(Impl* impl) : m_Impl(impl) {}

 private:
  Impl* m_Impl;
};

}  // namespace FMOD
