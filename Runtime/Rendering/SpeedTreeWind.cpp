/*
 * Moves each flagged wind towards a target direction and strength, adds a random gust, and turns
 * the result into oscillator phases and shader vectors. Update runs the per-frame path: it queries
 * the zone force, then ApplyWind sets the targets through SetDirectionAndStrength and calls
 * Advance, which fills the outputs. Winds without a flag get their clock stamped and nothing more.
 * The random generator, zone query, layout hashes, local-wind pool and manager are shared by the
 * whole module. The start-up callback makes the pool and the manager, and local winds can exist
 * just between start-up and shutdown.
 */
#include "Runtime/Rendering/SpeedTreeWind.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {
// xorshift-128, seeded with 0, 1, 0x6C078966, 0x714ACB3F (each word the previous times
// 1812433253 plus 1).
struct WindRandom {
  uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;
  // Keeps the low 23 bits, which a float holds exactly, and scales them by about 2^-23. From the
  // seed the first draw has t = 0, so w becomes 0x714AC516; its low bits are 4900118, giving about
  // 0.584.
  float Next() {
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(w & 0x7FFFFFu) * 1.192093e-7f;
  }
};

// All winds draw from this one sequence, so the order in which they are updated decides which
// numbers each one gets.
WindRandom& SharedRandom() {
  static WindRandom random;
  return random;
}

// A zero vector has no direction, so it comes back as zero instead of being divided by its length.
Vector3f UnitOrZero(const Vector3f& v) {
  const float length = Magnitude(v);
  return length > 0.0f ? v / length : Vector3f(0, 0, 0);
}

float Clamp01(double v) { return float(std::clamp(v, 0.0, 1.0)); }

// The logistic step the gusts rise and fall along.
double GustCurve(double p) { return 1.0 / (1.0 + std::exp(-(6.0 * p - 6.0 * (1.0 - p)))); }

// The values index the output vectors, the property names and the property ids alike, so the three
// must keep the same order.
enum WindOutput {
  kWindVector,
  kWindGlobal,
  kWindBranch,
  kWindBranchTwitch,
  kWindBranchWhip,
  kWindBranchAnchor,
  kWindBranchAdherences,
  kWindTurbulences,
  kWindLeaf1Ripple,
  kWindLeaf1Tumble,
  kWindLeaf1Twitch,
  kWindLeaf2Ripple,
  kWindLeaf2Tumble,
  kWindLeaf2Twitch,
  kWindFrondRipple,
};

const char* const kWindPropertyNames[] = {"_ST_WindVector",           "_ST_WindGlobal",      "_ST_WindBranch",
                                          "_ST_WindBranchTwitch",     "_ST_WindBranchWhip",  "_ST_WindBranchAnchor",
                                          "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
                                          "_ST_WindLeaf1Tumble",      "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple",
                                          "_ST_WindLeaf2Tumble",      "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple",
                                          "_ST_WindAnimation",        "_WindEnabled"};
constexpr int kWindPropertyCount = int(sizeof(kWindPropertyNames) / sizeof(kWindPropertyNames[0]));
// The enabled flag is found as the last name in the table; a name added after it would silently
// take over this index.
constexpr int kWindEnabledProperty = kWindPropertyCount - 1;

// Property ids, resolved when the property table is made.
struct WindPropertyIds {
  int32_t ids[kWindPropertyCount];
  WindPropertyIds() {
    for (int i = 0; i < kWindPropertyCount; ++i) {
      ids[i] = -1;
      FastPropertyName::Init(ids[i], kWindPropertyNames[i]);
    }
  }
};
const WindPropertyIds s_WindPropertyIds;

uint32_t s_FullLayoutHash = 0;
uint32_t s_ReducedLayoutHash = 0;
SpeedTreeWindManager* s_Manager = nullptr;
// Must outlive the manager, whose destructor gives its remaining local winds back to this pool.
MemoryPool* s_LocalWindPool = nullptr;

Vector3f NoWindZones(const AABB&, int32_t) { return Vector3f(0, 0, 0); }
// Never null, because ComputeWind calls it without a check; the setter turns null back into this
// default.
WindZoneForceQuery s_WindZoneQuery = &NoWindZones;

// Builds two throwaway sheets, one with the enabled flag and all fifteen vectors, the other with
// the flag and three vectors, and keeps their hashes alone.
void ComputeLayoutHashes() {
  const int32_t* ids = s_WindPropertyIds.ids;
  ShaderPropertySheet full(kMemTerrain);
  full.SetFloat(ids[kWindEnabledProperty], 0.0f);
  for (int i = 0; i < kSpeedTreeWindOutputCount; ++i) full.SetVector(ids[i], Vector4f(0, 0, 0, 0));
  s_FullLayoutHash = full.ComputeHash();
  ShaderPropertySheet reduced(kMemTerrain);
  reduced.SetFloat(ids[kWindEnabledProperty], 0.0f);
  for (int i : {int(kWindVector), int(kWindGlobal), int(kWindBranchAdherences)})
    reduced.SetVector(ids[i], Vector4f(0, 0, 0, 0));
  s_ReducedLayoutHash = reduced.ComputeHash();
}

// Both objects are constructed in place in raw memory, so shutdown must pair an explicit
// destructor call with VELTO_FREE for each.
void StartWindModule(void*) {
  s_LocalWindPool = new (VELTO_MALLOC(kMemTerrain, sizeof(MemoryPool)))
      MemoryPool(true, "SpeedTreeLocalWind", int(sizeof(SpeedTreeLocalWind)), 64 * 1024, kMemTerrain, 16);
  s_Manager = new (VELTO_MALLOC(kMemTerrain, sizeof(SpeedTreeWindManager))) SpeedTreeWindManager();
  ComputeLayoutHashes();
}

// The manager goes first because its destructor still needs the pool. Clearing the pointers makes
// later lookups see null and later frame updates do nothing.
void StopWindModule(void*) {
  if (s_Manager) {
    s_Manager->~SpeedTreeWindManager();
    VELTO_FREE(kMemTerrain, s_Manager);
    s_Manager = nullptr;
  }
  if (s_LocalWindPool) {
    s_LocalWindPool->~MemoryPool();
    VELTO_FREE(kMemTerrain, s_LocalWindPool);
    s_LocalWindPool = nullptr;
  }
  s_FullLayoutHash = s_ReducedLayoutHash = 0;
}

const StartupCallbackRegistration s_WindRegistration(&StartWindModule, &StopWindModule, 1);

// Direction and strength of a summed wind; no wind keeps the current target direction.
void ApplyWind(SpeedTreeWind& wind, const Vector3f& force, double time) {
  // Splits the force into length and unit direction: (0.3, 0, 0.4) gives strength 0.5 and
  // direction (0.6, 0, 0.8). Near zero the division would be meaningless, so the old direction is
  // kept while the strength fades.
  const float strength = Magnitude(force);
  if (strength <= 0.000001f) {
    wind.SetDirectionAndStrength(wind.targetDirection, 0.0f);
  } else {
    wind.SetDirectionAndStrength(force / strength, strength);
  }
  // Comes after the targets are set, so a new transition starts at the previous frame's time and
  // this step already covers part of it.
  wind.Advance(true, time);
}
}  // namespace

float SpeedTreeWindRandom() { return SharedRandom().Next(); }
void ResetSpeedTreeWindRandom() { SharedRandom() = WindRandom(); }

const int32_t* GetSpeedTreeWindPropertyIds() { return s_WindPropertyIds.ids; }
uint32_t GetSpeedTreeWindFullLayoutHash() { return s_FullLayoutHash; }
uint32_t GetSpeedTreeWindReducedLayoutHash() { return s_ReducedLayoutHash; }
void SetWindZoneForceQuery(WindZoneForceQuery query) { s_WindZoneQuery = query ? query : &NoWindZones; }

SpeedTreeWind::SpeedTreeWind() = default;

// Interpolates linearly between ten samples spread evenly over strengths 0 to 1. For s = 0.5, x is
// 4.5, so samples 4 and 5 are averaged. At s = 1, n is 9 and the last sample is used alone, which
// keeps the read from running into the parameters after the curve.
float SpeedTreeWind::Curve(int first, float s) const {
  const float x = 9.0f * s;
  const int n = int(x);
  int i, j;
  float t;
  if (n > 8) {
    i = j = 9;
    t = 0.0f;
  } else if (n < 0) {
    i = j = 0;
    t = 0.0f;
  } else {
    i = n;
    j = n + 1;
    t = x - float(n);
  }
  return (1.0f - t) * parameters[first + i] + t * parameters[first + j];
}

// Reads currentDirection, so Advance must have blended the direction first. If the raised
// direction is zero, the plain offset is the result.
Vector3f SpeedTreeWind::GetBranchAnchor() const {
  const Vector3f offset(parameters[329], parameters[330], parameters[331]);
  const Vector3f up =
      UnitOrZero(Vector3f(currentDirection.x, currentDirection.y + anchorVerticalOffset, currentDirection.z));
  return offset + up * (parameters[332] * anchorDistanceScale);
}

void SpeedTreeWind::SetDirectionAndStrength(const Vector3f& direction, float strength) {
  // Only a changed target restarts the transition; repeating the same one each frame lets the
  // running blend finish.
  if (direction != targetDirection) {
    targetDirection = direction;
    directionChangeStart = lastTime;
    // e runs from 0 for equal directions to 1 for opposite ones, so a turn takes between half and
    // all of the response time. A right angle gives e = 0.5 and 0.75 of the response time.
    const double e = 1.0 - (double(Dot(currentDirection, direction)) + 1.0) * 0.5;
    directionChangeEnd = directionChangeStart + directionResponseTime * e + directionResponseTime * 0.5 * (1.0 - e);
    directionAtChangeStart = currentDirection;
    // Blending by way of this point keeps wide turns smooth. For exactly opposite directions it is
    // zero, so the normalized direction holds its start value until half way and then switches.
    middleDirection = UnitOrZero((currentDirection + direction) * 0.5f);
  }
  if (strength != targetStrength) {
    strengthChangeStart = lastTime;
    // Larger changes take longer: a change of 0.2 lasts 0.2 + 0.4 = 0.6 of the response time.
    const double d = std::fabs(double(strength) - double(currentStrength));
    strengthChangeEnd = strengthChangeStart + strengthResponseTime * d + strengthResponseTime * 0.5 * (1.0 - d);
    strengthAtChangeStart = currentStrength;
    targetStrength = strength;
  }
}

void SpeedTreeWind::UpdateGust(double time, double dt) {
  // A gust rises until gustRiseEnd, holds until gustHoldEnd and falls until gustEnd. A new one may
  // begin during the hold or after the end, but not while the old one rises or falls.
  const bool mayStart = time > gustEnd || (time > gustRiseEnd && time < gustHoldEnd);
  if (mayStart) {
    const double r = SpeedTreeWindRandom();
    // dt stands on both sides, so for a positive step the chance per update is parameter 322 in
    // percent, whatever the step length. A zero step never starts a gust.
    if (dt * (1.0 - r) < double(parameters[322]) * dt * 0.01) {
      const double r1 = SpeedTreeWindRandom(), r2 = SpeedTreeWindRandom();
      const double r3 = SpeedTreeWindRandom(), r4 = SpeedTreeWindRandom();
      gustStart = time;
      // Starting from the present gust value avoids a jump when a new gust interrupts a hold.
      gustStartValue = gust;
      // A random mix of parameters 323 and 324, capped so that gust and current strength together
      // do not pass 1.
      gustTarget = std::min(float(parameters[323] * r1 + parameters[324] * (1.0 - r1)), 1.0f - currentStrength);
      const double d = std::fabs(double(gustTarget) - double(currentStrength));
      const double b = strengthResponseTime * d + strengthResponseTime * 0.5 * (1.0 - d);
      const double k = gustTarget > gust ? parameters[327] : parameters[328];
      // The rise lasts between b and 2b, scaled by k; below, the hold lies between parameters 325
      // and 326, and the fall between 2b and 3b, scaled by parameter 328.
      gustRiseEnd = time + k * (b * r2 + 2.0 * b * (1.0 - r2));
      gustHoldEnd = gustRiseEnd + parameters[325] * r3 + parameters[326] * (1.0 - r3);
      gustEnd = gustHoldEnd + parameters[328] * (2.0 * b * r4 + 3.0 * b * (1.0 - r4));
    }
  }
  if (time < gustRiseEnd) {
    const double span = gustRiseEnd - gustStart;
    const double p = span > 0.0 ? (time - gustStart) / span : 1.0;
    const double l = GustCurve(p);
    // During the hold neither branch runs, so the gust keeps the value last written here.
    gust = float(gustTarget * l + gustStartValue * (1.0 - l));
  } else if (time > gustHoldEnd && gustEnd > 0.0 && gustEnd > gustHoldEnd) {
    // Also runs after gustEnd, where p passes 1 and the formula goes below zero; the final clamp
    // then keeps the gust at 0.
    const double p = (time - gustHoldEnd) / (gustEnd - gustHoldEnd);
    const double q = 0.5 * p + 0.5 * GustCurve(p);
    gust = float(gustTarget * (1.0 - q));
  }
  gust = std::clamp(gust, 0.0f, 1.0f);
}

void SpeedTreeWind::Advance(bool enabled, double time) {
  // A last time of -1 marks a wind that has had no time yet, so its first step has zero length
  // instead of a huge one.
  const double dt = lastTime == -1.0 ? 0.0 : time - lastTime;
  lastTime = time;
  Vector4f* o = outputs;

  // Leaves before gusts, transitions and phases, so a disabled advance changes just the clock and
  // the outputs.
  if (!enabled) {
    // The rest values: every component an enabled advance writes becomes 0, a few become 1,
    // and the anchor length stays.
    static constexpr uint8_t kWritten[kSpeedTreeWindOutputCount] = {15, 15, 15, 15, 3, 7, 7, 3, 7, 15, 7, 7, 15, 7, 15};
    // Bit c of a mask stands for component c: 15 clears all four, 7 clears x, y and z, and 3
    // clears x and y.
    for (int i = 0; i < kSpeedTreeWindOutputCount; ++i)
      for (int c = 0; c < 4; ++c)
        if (kWritten[i] & (1 << c)) o[i][c] = 0.0f;
    o[kWindVector].x = 1.0f;
    o[kWindGlobal].z = 1.0f;
    o[kWindGlobal].w = 1.0f;
    o[kWindLeaf1Ripple].z = 1.0f;
    o[kWindLeaf2Ripple].z = 1.0f;
    o[kWindFrondRipple].w = 1.0f;
    return;
  }

  // Runs before the strength is blended, so the gust is capped against the previous advance's
  // strength.
  if (gustingEnabled) UpdateGust(time, dt);

  // Direction: smooth step through the middle direction.
  float f = directionChangeStart == directionChangeEnd
                ? 1.0f
                : Clamp01((time - directionChangeStart) / (directionChangeEnd - directionChangeStart));
  // Averages a linear and a smooth step. A quarter of the way through, f becomes 0.125 + 0.078 =
  // 0.203, which lies 0.406 of the way from the start to the middle direction.
  f = 0.5f * f + 0.5f * f * f * (3.0f - 2.0f * f);
  const Vector3f blended = f < 0.5f ? Lerp(directionAtChangeStart, middleDirection, 2.0f * f)
                                    : Lerp(middleDirection, targetDirection, 2.0f * (f - 0.5f));
  currentDirection = UnitOrZero(blended);

  // Strength.
  float g = strengthChangeStart == strengthChangeEnd
                ? 0.0f
                : Clamp01((time - strengthChangeStart) / (strengthChangeEnd - strengthChangeStart));
  g = g * g * (3.0f - 2.0f * g);
  currentStrength = targetStrength * g + strengthAtChangeStart * (1.0f - g);

  // Every curve below is read at this value, so it must stay within 0 to 1 even when a zone's
  // force is stronger.
  const float s = std::clamp(gust + currentStrength, 0.0f, 1.0f);
  const Vector3f& dir = currentDirection;
  windOffset1 += float(dt * parameters[316] * dir.x * s);
  windOffset2 += float(dt * parameters[316] * dir.y * s);
  for (int m = 0; m < kSpeedTreeWindOscillatorCount; ++m) {
    // Oscillator m takes its speed from parameters 10m to 10m + 9. Adding speed times step, rather
    // than multiplying speed by total time, keeps the phase continuous when the strength changes.
    phaseIncrements[m] = float(dt * Curve(10 * m, s));
    phases[m] += phaseIncrements[m];
  }
  const float* A = phases;
  const float* W = parameters;
  auto curve = [&](int k) { return Curve(k, s); };
  // Divides by an oscillator's speed, here curve 50 or 80, which belong to oscillators 5 and 8.
  // Speeds under 2^-23 give 0 instead of a huge quotient; a value of 0.3 at speed 1.5 gives 2.
  auto ratio = [&](int curveStart, int value) {
    const float x = curve(curveStart);
    return x < 1.0f / 8388608.0f ? 0.0f : 10.0f * W[value] / x;
  };

  o[kWindVector] = Vector4f(dir.x, dir.y, dir.z, s);
  // Stores the reciprocal of parameter 100, so 4 becomes 0.25; zero gives 1 rather than a division
  // by zero.
  o[kWindGlobal] = Vector4f(A[0], curve(102), W[100] == 0.0f ? 1.0f : 1.0f / W[100], W[101]);
  o[kWindBranch] = Vector4f(A[1], curve(122), A[2], curve(155));
  o[kWindBranchTwitch] = Vector4f(W[153], W[154], W[186], W[187]);
  // Writes to single components leave the others as they were. The masks of the disabled path must
  // match what is written from here on.
  o[kWindBranchWhip].x = curve(142);
  o[kWindBranchWhip].y = curve(175);
  const Vector3f anchor = GetBranchAnchor();
  // The shader vector carries the anchor as a unit direction with its length in w; an anchor of
  // zero length is written as all zeros.
  const float anchorLength = Magnitude(anchor);
  o[kWindBranchAnchor] = anchorLength > 0.0f ? Vector4f(anchor.x / anchorLength, anchor.y / anchorLength,
                                                        anchor.z / anchorLength, anchorLength)
                                             : Vector4f(0, 0, 0, 0);
  o[kWindBranchAdherences].x = curve(112);
  o[kWindBranchAdherences].y = curve(132) * (options[3] ? W[332] : 1.0f);
  o[kWindBranchAdherences].z = curve(165) * (options[9] ? W[332] : 1.0f);
  o[kWindTurbulences].x = W[152];
  o[kWindTurbulences].y = W[185];
  // The second leaf group repeats the first with parameter indices 56 higher, phases 6 to 8 in
  // place of 3 to 5, and speed curve 80 in place of 50.
  o[kWindLeaf1Ripple].x = A[3];
  o[kWindLeaf1Ripple].y = curve(188);
  o[kWindLeaf1Ripple].z = W[243];
  o[kWindLeaf1Tumble] = Vector4f(A[4], curve(198), curve(208), curve(218));
  o[kWindLeaf1Twitch].x = curve(228);
  o[kWindLeaf1Twitch].y = ratio(50, 238);
  o[kWindLeaf1Twitch].z = A[5];
  o[kWindLeaf2Ripple].x = A[6];
  o[kWindLeaf2Ripple].y = curve(244);
  o[kWindLeaf2Ripple].z = W[299];
  o[kWindLeaf2Tumble] = Vector4f(A[7], curve(254), curve(264), curve(274));
  o[kWindLeaf2Twitch].x = curve(284);
  o[kWindLeaf2Twitch].y = ratio(80, 294);
  o[kWindLeaf2Twitch].z = A[8];
  o[kWindFrondRipple] = Vector4f(A[9], curve(300), W[310], W[311]);
}

// --- manager -------------------------------------------------------------------------------------

SpeedTreeWindManager::SpeedTreeWindManager() : winds(kMemTerrain), localWinds(kMemTerrain) {}

// Frees the local winds nobody destroyed; registered winds belong to their callers and are left
// alone.
SpeedTreeWindManager::~SpeedTreeWindManager() {
  for (SpeedTreeLocalWind* local : localWinds) {
    local->~SpeedTreeLocalWind();
    if (s_LocalWindPool) s_LocalWindPool->Deallocate(local);
  }
}

Vector3f SpeedTreeWindManager::ComputeWind(const AABB& bounds, int32_t zoneMode) {
  return s_WindZoneQuery(bounds, zoneMode);
}

// Refuses duplicates because RemoveWind drops one entry only, and a second would keep pointing at
// a wind its owner may have freed.
void SpeedTreeWindManager::AddWind(SpeedTreeWind* wind) {
  if (!wind) return;
  for (const Entry& e : winds)
    if (e.wind == wind) return;
  winds.push_back(Entry{wind, false});
}

void SpeedTreeWindManager::RemoveWind(SpeedTreeWind* wind) {
  for (Entry* e = winds.begin(); e != winds.end(); ++e) {
    if (e->wind == wind) {
      winds.erase(e);
      // Must return here, as erasing shifts the entries the loop is walking over.
      return;
    }
  }
}

void SpeedTreeWindManager::RequestUpdate(SpeedTreeWind* wind) {
  for (Entry& e : winds)
    if (e.wind == wind) e.needsUpdate = true;
}

// Returns null before start-up, after shutdown or when the pool gives no block. RequestUpdate does
// not search local winds, so the holder sets needsUpdate on the result itself.
SpeedTreeLocalWind* SpeedTreeWindManager::CreateLocalWind(const AABB& bounds) {
  if (!s_LocalWindPool) return nullptr;
  void* block = s_LocalWindPool->AllocateBlock();
  if (!block) return nullptr;
  SpeedTreeLocalWind* local = new (block) SpeedTreeLocalWind{bounds, SpeedTreeWind(), false};
  localWinds.push_back(local);
  return local;
}

// Compares pointers before touching the object, so null or a wind not in the list is ignored.
void SpeedTreeWindManager::DestroyLocalWind(SpeedTreeLocalWind* wind) {
  for (SpeedTreeLocalWind** it = localWinds.begin(); it != localWinds.end(); ++it) {
    if (*it == wind) {
      localWinds.erase(it);
      wind->~SpeedTreeLocalWind();
      s_LocalWindPool->Deallocate(wind);
      return;
    }
  }
}

void SpeedTreeWindManager::Update(double time) {
  // The directional wind is queried once per distinct time, with an empty box at the origin, and
  // shared by all winds. A second update at the same time reuses it.
  if (time != cacheKey) {
    globalWind = ComputeWind(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 0);
    cacheKey = time;
  }
  for (Entry& e : winds) {
    if (e.needsUpdate) {
      ApplyWind(*e.wind, globalWind, time);
      // A request lasts for one update, so a wind that should keep moving must be flagged again
      // each frame.
      e.needsUpdate = false;
    } else {
      // Keeps the next step short: a wind idle until 5.0 and flagged at 5.1 advances its phases by
      // 0.1, not by the whole gap.
      e.wind->SetTime(time);
    }
  }
  for (SpeedTreeLocalWind* local : localWinds) {
    if (local->needsUpdate) {
      // A local wind adds the mode 1 zones at its own bounds to the shared wind, so direction and
      // strength come from the sum.
      ApplyWind(local->wind, globalWind + ComputeWind(local->bounds, 1), time);
      local->needsUpdate = false;
    } else {
      local->wind.SetTime(time);
    }
  }
  lastUpdateKey = time;
}

SpeedTreeWindManager* GetSpeedTreeWindManager() { return s_Manager; }

void UpdateSpeedTreeWinds(double time) {
  if (s_Manager) s_Manager->Update(time);
}
