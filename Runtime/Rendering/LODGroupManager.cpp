/*
 * Chooses, for each camera, which detail levels of each group are visible and how far a cross-fade
 * has come. UpdateCamera finds or creates the camera's state, and ComputeCamera turns view and
 * distance into a metric that SelectLevels compares with the group's bounds. Masks and fades
 * persist between updates because animated fades continue from the previous selection.
 * ComputeLODFade later turns a group's entry into the value for a single renderer.
 */
#include "Runtime/Rendering/LODGroupManager.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"

namespace {

LODGroupManager* s_Manager = nullptr;

// The static start is set on the first call, so time counts from there; the manager uses only
// differences between readings.
double SteadySeconds() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
LODGroupManager::TimeSource s_TimeSource = &SteadySeconds;

void CreateManager(void*) {
  if (!s_Manager) s_Manager = NewWithLabel<LODGroupManager>(kMemRenderer);
}
void DestroyManager(void*) {
  DeleteWithLabel(s_Manager, kMemRenderer);
  s_Manager = nullptr;
}
const StartupCallbackRegistration s_Registration(&CreateManager, &DestroyManager);

bool IsAnimated(uint32_t setting) { return setting == kLODFadeAnimatedTowardsFiner || setting == kLODFadeAnimatedBoth; }

/// One group's levels for one camera: the mask byte and fade of the camera's state.
void SelectLevels(const LODGroupData& group, int32_t maximumLevel, uint32_t startBit, float metric, float fadeStep,
                  uint8_t& mask, float& fade) {
  // A forced mask skips bounds and fading altogether; only its low eight bits are kept.
  if (group.forcedLevelMask != 0) {
    mask = uint8_t(group.forcedLevelMask);
    fade = 0.0f;
    return;
  }
  // Limits the count to the eight entries of the bound and setting arrays.
  const int32_t levels = int32_t(std::min<uint32_t>(group.levelCount, kMaximumLODLevels));
  if (maximumLevel >= levels || metric > group.cullingBound) {
    // An animated last level fades out instead of vanishing. With 3 levels, previous is 4, culled
    // is 8 and both is 12: the mask goes from 4 to 12 at fade 1, then to 8 once the fade is used
    // up.
    if (levels > 0 && IsAnimated(group.fadeSettings[levels - 1])) {
      const uint32_t culled = 1u << levels;
      const uint32_t previous = (culled >> 1) & 0x7F;
      const uint8_t both = uint8_t(culled | previous);
      if (fadeStep > 0.0f && mask == previous) {
        mask = both;
        fade = 1.0f;
        return;
      }
      // While time is left in the fade the mask stays on both bits, and only the fade value moves.
      if (fadeStep > 0.0f && mask == both) {
        fade -= fadeStep;
        if (fade > 0.0f) return;
      }
      mask = uint8_t(culled);
      fade = 0.0f;
      return;
    }
    mask = 0;
    fade = 0.0f;
    return;
  }
  uint32_t bit = startBit;
  for (int32_t i = std::max(maximumLevel, 0); i < levels; ++i, bit <<= 1) {
    const float bound = group.upperBounds[i];
    // The first level whose bound lies above the metric wins, so bounds must ascend. The negated
    // form also skips a level when either number is NaN.
    if (!(bound > metric)) continue;
    const uint32_t setting = group.fadeSettings[i];
    float width;
    // The setting is either the bits of a positive float or one of the constants with the top bit
    // set, hence the bitwise copy and the test of that bit below.
    std::memcpy(&width, &setting, sizeof(width));
    const uint8_t self = uint8_t(bit), coarser = uint8_t(bit << 1), finer = uint8_t(bit >> 1);
    if (!(setting & 0x80000000u) && width > 0.0f) {
      // With bound 10 and width 4, metric 9 shows this level and the coarser one at fade 0.25; at
      // metric 6 the band has not begun and this level shows alone. In each pair the fade is the
      // share of the finer level.
      if (width > bound - metric) {
        mask = uint8_t(self | coarser);
        fade = (bound - metric) / width;
      } else {
        mask = self;
        fade = 0.0f;
      }
    } else if (setting == kLODFadePercentage) {
      // Position inside the level's own range: with bounds 4 and 10, metric 7 gives 0.5. The mask
      // stays on one level.
      const float low = i > 0 ? group.upperBounds[i - 1] : group.baseBound;
      mask = self;
      fade = (metric - low) / (bound - low);
    } else if (IsAnimated(setting)) {
      // Without elapsed time an animation could not progress, so the level switches at once.
      if (!(fadeStep > 0.0f)) {
        mask = self;
        fade = 0.0f;
        return;
      }
      if (setting == kLODFadeAnimatedBoth) {
        // Coming from the finer level, the pair starts at fade 1 and falls to 0, since the finer
        // level is the one leaving.
        if (mask == finer) {
          mask = uint8_t(self | finer);
          fade = 1.0f;
          return;
        }
        if (mask == uint8_t(self | finer)) {
          fade -= fadeStep;
          if (fade <= 0.0f) {
            mask = self;
            fade = 0.0f;
          }
          return;
        }
      }
      // Coming from the coarser level, the fade rises from 0 to 1, since this level is now the
      // finer of the pair.
      if (mask == coarser) {
        mask = uint8_t(self | coarser);
        fade = 0.0f;
      } else if (mask == uint8_t(self | coarser)) {
        fade += fadeStep;
        if (fade >= 1.0f) {
          mask = self;
          fade = 0.0f;
        }
      } else {
        // Any other earlier mask, such as a jump over several levels, switches without a fade.
        mask = self;
        fade = 0.0f;
      }
    } else {
      mask = self;
      fade = 0.0f;
    }
    return;
  }
  mask = 0;
  fade = 0.0f;
}

}  // namespace

LODGroupManager::LODGroupManager() : m_Groups(kMemRenderer), m_CameraStates(kMemRenderer) {
  // A placeholder takes index 0, so real groups start at 1, as the loop in ComputeCamera does.
  m_Groups.push_back(LODGroupData());
}

LODGroupManager::~LODGroupManager() {
  for (CameraState* state : m_CameraStates) DeleteWithLabel(state, kMemRenderer);
}

uint32_t LODGroupManager::AddGroup(const LODGroupData& group) {
  m_Groups.push_back(group);
  return uint32_t(m_Groups.size() - 1);
}

void LODGroupManager::SetLODBias(float bias) { m_LODBias = bias > 0.0f ? bias : 1e-4f; }

void LODGroupManager::SetTimeSource(TimeSource source) { s_TimeSource = source ? source : &SteadySeconds; }

void LODGroupManager::ComputeCamera(const LODCameraParameters& parameters, float deltaTime, CameraState& state) const {
  // Half the view angle in radians: 60 degrees gives tan(30°), about 0.577. With bias 1, a group
  // 10 units away then has metric 11.5. A bias of 2 halves that, so finer levels hold out further.
  // An orthographic metric ignores distance.
  const float halfHeight = parameters.orthographic
                               ? parameters.orthographicSize
                               : std::tan(parameters.fieldOfView / 360.0f * 2.0f * 3.14159265358979f * 0.5f);
  const float scale = 2.0f * halfHeight / m_LODBias;
  const uint32_t startBit = m_MaximumLODLevel >= 0 && m_MaximumLODLevel <= 7 ? 1u << m_MaximumLODLevel : 0x80u;
  // The part of a fade one update covers: 0.1 s of a 0.5 s duration is 0.2.
  const float fadeStep = deltaTime / m_CrossFadeDuration;
  state.fades[0] = 0.0f;
  for (size_t i = 1; i < m_Groups.size(); ++i) {
    const LODGroupData& group = m_Groups[i];
    const float metric =
        parameters.orthographic ? scale : scale * Magnitude(parameters.position - group.referencePoint);
    SelectLevels(group, m_MaximumLODLevel, startBit, metric, fadeStep, state.masks[i], state.fades[i]);
  }
}

LODResults LODGroupManager::UpdateCamera(const LODCameraParameters& parameters, const void* camera, float deltaTime) {
  const double now = s_TimeSource();
  CameraState* state = nullptr;
  for (CameraState* candidate : m_CameraStates)
    if (candidate->camera == camera) state = candidate;
  bool fresh = false;
  if (!state) {
    state = NewWithLabel<CameraState>(kMemRenderer);
    state->camera = camera;
    state->masks = dynamic_array<uint8_t>(kMemRenderer);
    state->fades = dynamic_array<float>(kMemRenderer);
    m_CameraStates.push_back(state);
    fresh = true;
  }
  // Groups added since the last call get empty entries, while existing ones keep the selection
  // their animation continues from.
  if (state->masks.size() < m_Groups.size()) {
    state->masks.resize_initialized(m_Groups.size(), 0);
    state->fades.resize_initialized(m_Groups.size(), 0.0f);
  }
  state->masks[0] = 0;
  // A repeated call within a millisecond gets the same selection; computing again would push
  // animated fades a step further.
  if (fresh || now - state->lastUpdate > 0.001) {
    ComputeCamera(parameters, deltaTime, *state);
    state->lastUpdate = now;
  }
  // The pointers lead into the camera's state and hold only until its arrays grow or the state is
  // dropped.
  return LODResults{state->masks.data(), state->fades.data(), m_Groups.size()};
}

void LODGroupManager::PruneCameraStates() {
  const double now = s_TimeSource();
  for (size_t i = 0; i < m_CameraStates.size();) {
    if (now - m_CameraStates[i]->lastUpdate > m_CrossFadeDuration) {
      DeleteWithLabel(m_CameraStates[i], kMemRenderer);
      // The last state fills the gap, so the index stays put to examine the one moved in.
      m_CameraStates[i] = m_CameraStates.back();
      m_CameraStates.pop_back();
    } else {
      ++i;
    }
  }
}

void LODGroupManager::RemoveCamera(const void* camera) {
  for (size_t i = 0; i < m_CameraStates.size(); ++i) {
    if (m_CameraStates[i]->camera != camera) continue;
    DeleteWithLabel(m_CameraStates[i], kMemRenderer);
    m_CameraStates[i] = m_CameraStates.back();
    m_CameraStates.pop_back();
    return;
  }
}

LODGroupManager* GetLODGroupManager() { return s_Manager; }

float ComputeLODFade(uint32_t group, uint32_t rendererMask, const uint8_t* masks, const float* fades) {
  if (rendererMask == 0) return 0.0f;
  const uint32_t active = masks[group];
  const int count = std::popcount(active);
  // A single visible level reports its fade as a negative number, 0.5 becoming -0.5, which keeps
  // it distinct from a fade between two levels.
  if (count == 1) return fades[group] >= 0.0f ? -fades[group] : 0.0f;
  // A renderer present in both visible levels is drawn in full, without a fade.
  if (count != 2 || (rendererMask & active) == active) return 0.0f;
  // For active bits 6 the highest is 4, so the finer one is 2. At fade 0.25 a renderer in bit 2
  // gets 0.25 and one only in bit 4 gets 0.75.
  const uint32_t finer = std::bit_floor(active) >> 1;
  float value = fades[group];
  if (!(rendererMask & finer)) value = 1.0f - value;
  // The limits keep a running fade away from 0, which means no fade, and from 0.5 and 1; exactly
  // 0.5 becomes 0.4999.
  if (value <= 0.5f) return std::clamp(value, 0.0001f, 0.4999f);
  return std::clamp(value, 0.5001f, 0.9999f);
}
