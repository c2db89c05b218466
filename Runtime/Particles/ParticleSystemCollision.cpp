// The system's side of world collision and of the modules that run after integration: the
// frame's ray budget shared among the systems that query at Medium and Low quality, the step's
// birth sub-emitters and collision, and the "OnParticleCollision" messages of the last update.
#include <algorithm>

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/QualitySettings.h"

// Runs the sub module before the collision module, each on the particles from first on. The end of
// the range given to the sub module is the count as it stands before the collision step, so the
// order of the two calls matters.
void ParticleSystem::UpdateModulesAfterIntegration(ParticleStorage& particles, size_t first, float dt) {
  if (m_SubModule->enabled) SubModule::Update(*m_MainSettings, *m_State, particles, first, particles.Count(), dt);
  if (m_CollisionModule->enabled) m_CollisionModule->Update(*m_MainSettings, *m_State, particles, first, dt);
}

// Holds only while the skip counter stands at zero, so UpdateCollisionRayBudgets has to ask before
// it moves the counter on. A system without a game object, or on an inactive one, gets no rays.
bool ParticleSystem::WantsWorldCollisionQueries() const {
  const CollisionModule& collision = *m_CollisionModule;
  if (!collision.enabled || collision.type != CollisionModule::kTypeWorld || m_CollisionSkipCounter != 0) return false;
  const GameObject* go = GetGameObjectPtr();
  return go && go->IsActive();
}

void ParticleSystem::UpdateCollisionRayBudgets(ParticleSystem* const* systems, size_t count) {
  dynamic_array<ParticleSystem*> sharing(kMemTempAlloc);
  for (size_t i = 0; i < count; ++i) {
    ParticleSystem& s = *systems[i];
    const int32_t q = s.m_CollisionModule->quality;
    if (q != s.m_CollisionQualitySeen) {
      // A change of quality restarts the cadence. At Low the counter runs 4, 3, 2, 1, 0 and
      // returns to 4, so the system may query in one update out of five, first in the fifth; at
      // other settings it stays at 0 and no update is skipped.
      s.m_CollisionSkipPeriod = s.m_CollisionSkipCounter = q == CollisionModule::kQualityLow ? 4 : 0;
      s.m_CollisionQualitySeen = q;
    }
    s.m_CollisionRayBudget = 0;
    if (s.WantsWorldCollisionQueries()) {
      if (q < CollisionModule::kQualityMedium)
        s.m_CollisionRayBudget = int32_t(std::min<size_t>(s.GetParticleCount(), INT32_MAX));
      else
        sharing.push_back(&s);
    }
    s.m_CollisionSkipCounter = s.m_CollisionSkipCounter != 0 ? s.m_CollisionSkipCounter - 1 : s.m_CollisionSkipPeriod;
  }
  if (sharing.empty()) return;
  const QualitySettings* quality = GetQualitySettings();
  int64_t remaining = quality ? quality->GetCurrentLevel().particleRaycastBudget : 0;
  // With a budget of 100 and systems of 10, 50 and 60 particles the share is 33. The first pass
  // hands out 10, 33 and 33 and leaves 24; the second, in list order, adds 17 to the second system
  // and the last 7 to the third, ending at 10, 50 and 40.
  const int64_t share = std::max<int64_t>(remaining / int64_t(sharing.size()), 0);
  for (ParticleSystem* s : sharing) {
    const int64_t budget = std::min<int64_t>(share, int64_t(s->GetParticleCount()));
    s->m_CollisionRayBudget = int32_t(budget);
    remaining = std::max<int64_t>(remaining - budget, 0);
  }
  for (ParticleSystem* s : sharing) {
    const int64_t extra = std::min<int64_t>(int64_t(s->GetParticleCount()) - s->m_CollisionRayBudget, remaining);
    s->m_CollisionRayBudget += int32_t(extra);
    remaining -= extra;
  }
}

void ParticleSystem::SendCollisionMessages() {
  GameObject* own = GetGameObjectPtr();
  if (!own) return;
  // Sorted by rigidbody id: each collided body (or collider without one) gets one pair.
  const dynamic_array<ParticleCollisionEvent>& events = m_Particles->collisionEvents.LastUpdateEvents();
  int32_t last = -1;
  for (const ParticleCollisionEvent& event : events) {
    if (event.rigidbodyInstanceID == last) continue;
    Object* object = InstanceIDToObjectIfLive(event.rigidbodyInstanceID);
    auto* component = dynamic_cast<Component*>(object);
    GameObject* other = component ? component->GetGameObjectPtr() : nullptr;
    if (!other) continue;
    last = event.rigidbodyInstanceID;
    MessageData toOwn = MessageData::FromObject(other, kGameObjectClassID);
    own->SendMessageToComponents(kOnParticleCollision, toOwn);
    MessageData toOther = MessageData::FromObject(own, kGameObjectClassID);
    other->SendMessageToComponents(kOnParticleCollision, toOther);
  }
}

void ParticleSystem::SendAllCollisionMessages(const dynamic_array<ParticleSystem*>& systems) {
  // Scripts answer the messages and may change the list: it is read afresh at each position.
  for (size_t i = 0; i < systems.size(); ++i) {
    ParticleSystem* system = systems[i];
    if (!system->m_CollisionModule->collisionMessages) continue;
    GameObject* go = system->GetGameObjectPtr();
    if (!go || !go->IsActive()) continue;
    // The swap has to come first: it turns the events just gathered into those
    // SendCollisionMessages reads as the last update's. Simulate keeps the same order.
    system->m_Particles->collisionEvents.SwapBuffers();
    system->SendCollisionMessages();
  }
}
