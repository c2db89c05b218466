/*
 * Runs the battle's units, their regeneration, projectiles and death hops. Once its cooldown has
 * run out, a living unit picks an enemy and walks towards it or attacks. An attack launches an
 * AttackProjectile that later calls ApplyHit, and a unit left without hp goes through Die to a
 * UnitDeathHop, which returns it to the pool. predictedHp links these steps: a launch takes the
 * damage off in advance and a cancelled projectile gives it back, so units pass over enemies
 * already due to die. Hits, heals and launches change hp and predictedHp on the local authority
 * only.
 */
#include "Game/Battle/BattleUnit.h"

#include <cmath>
#include <string>

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleRandom.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Battle/UnitClipLibraries.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Services/SoundPlayer.h"
#include "Game/Toolkits/Sprites/PlivSpriteAnimation.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Resources.h"

namespace Game {
namespace VE = VeltoEngine;
using System::Collections::Generic::List;

namespace {
constexpr float kAttackClipStart = 0.001f;
// Seconds a projectile waits unseen before it flies; the attacker's death within this time cancels
// it.
constexpr float kProjectileDelay = 0.2f;
// Vertical distance weighs eight times in the square: almost three times as far.
constexpr float kVerticalWeight = 8.0f;
constexpr float kSpacing = game_content::rules::kUnitSpacing;
constexpr float kSpacingSquared = kSpacing * kSpacing;
constexpr float kCryChance = 0.05f;
// hp is a float, so a remainder this small already counts as dead.
constexpr float kDyingHp = 0.01f;

// The battle runs and the match does not hold it: units, projectiles and effects act.
bool BattleActs() {
  BattleController* controller = BattleController::FindBattleController();
  return controller && controller->Acting();
}
}  // namespace

// --- BattleUnit ----------------------------------------------------------------------------------

void BattleUnit::Ctor() {
  scaleFactor = 1.0f;  // the base's own constructor does not run before this one
  moveSpeed = 0.008f;
  attackInterval = 1.0f;
  attackVsLight = 5;
  attackVsArmoured = 4;
  hp = 20.0f;
  maxHp = 20.0f;
  predictedHp = 20.0f;
  outgoingFactor = 1.0f;
  incomingFactor = 1.0f;
  reachX = 1.28f;
  reachY = game_content::rules::kReachAlongRows;
  projectileAnimation = MakeManagedString("");
}

// Undoes what an earlier life left on a pooled object: Die made the marker transparent, and
// effects or a listener may still be attached.
void BattleUnit::OnSpawned() {
  PlayAnimation(MakeManagedString(game_content::sprites::kIdleClip));
  cooldown = 0.0f;
  alive = true;
  predictedHp = maxHp;
  if (VE::Present(marker)) marker->SetColor(VE::Color{0.0f, 0.0f, 0.0f, 1.0f});
  // A pooled object may have died before: its death hop left the sprite black.
  if (VE::Present(sprite)) sprite->SetColor(VE::Color{1.0f, 1.0f, 1.0f, 1.0f});
  RemoveEffects();
  listener = nullptr;
}

void BattleUnit::Update() {
  BattleController* controller = BattleController::FindBattleController();
  if (!controller || !controller->running || !alive) return;
  // Held by the match: the unit stands where it is and idles until the battle goes on.
  if (controller->IsHeld()) {
    PlayAnimation(MakeManagedString(game_content::sprites::kIdleClip));
    return;
  }
  Step(VE::Time::get_deltaTime());
}

// The step that takes the cooldown below zero also thinks, so no frame is lost. After that the
// cooldown is left alone until Attack adds to it, which is why a walking unit that has attacked
// keeps a small negative value.
void BattleUnit::Step(float dt) {
  if (!alive) return;
  if (cooldown > 0.0f) {
    cooldown -= dt;
    if (cooldown < 0.0f) Think(dt);
  } else {
    Think(dt);
  }
  s_CryTimersDone = false;
}

// Drawn in the late pass because a neighbour's WalkTowards can still push x and y after this
// unit's own step.
void BattleUnit::LateUpdate() {
  SetPosition();
  TickCryTimers(VE::Time::get_deltaTime());
}

void BattleUnit::TickCryTimers(float dt) {
  // The timers are shared by all units, so the first one here counts them down and the flag turns
  // the others away until a Step clears it. Without the flag they would run faster the more units
  // there are.
  if (s_CryTimersDone) return;
  s_CryTimer0 -= dt;
  s_CryTimer1 -= dt;
  s_CryTimersDone = true;
}

// Takes the living enemy with the lowest weighted squared distance. One 2 away along x weighs 4
// and beats one 1 away along y, which weighs 8. On a tie the later list entry wins, since the loop
// runs backwards and the comparison is strict.
BattleUnit* BattleUnit::ChooseTarget() {
  if (!enemyUnits) return nullptr;
  BattleUnit* best = nullptr;
  float bestWeight = 0.0f;
  for (int32_t i = enemyUnits->get_Count() - 1; i >= 0; --i) {
    BattleUnit* candidate = enemyUnits->get_Item(i);
    if (!candidate || !candidate->alive || candidate->predictedHp <= 0.0f) continue;
    const float dx = candidate->x - x;
    const float dy = candidate->y - y;
    const float weight = dx * dx + kVerticalWeight * (dy * dy);
    if (!best || weight < bestWeight) {
      best = candidate;
      bestWeight = weight;
    }
  }
  return best;
}

// Reach is a box rather than a circle: each axis is checked against its own limit, edges included.
bool BattleUnit::InReach(BattleUnit* other) {
  return std::fabs(other->x - x) <= reachX && std::fabs(other->y - y) <= reachY;
}

void BattleUnit::Think(float dt) {
  target = ChooseTarget();
  if (!target) {
    PlayAnimation(MakeManagedString(game_content::sprites::kIdleClip));
    return;
  }
  if (InReach(target))
    Attack(dt);
  else
    WalkTowards(dt);
  // A positive facing looks left, so a target to the right gives -1.
  SetFacing(target->x - x > 0.0f ? -1.0f : 1.0f);
}

// Rounded up after the factor: attack 5 against defence 0 with a factor of 1.5 gives 7.5, so 8.
int32_t BattleUnit::DamageAgainst(BattleUnit* other) {
  const int32_t raw = (other->Kind() == UnitKind::Light ? attackVsLight : attackVsArmoured) - other->defence;
  return int32_t(std::ceil(float(raw) * outgoingFactor));
}

void BattleUnit::Attack(float dt) {
  if (VE::Present(animator))
    animator->PlayByNameFromTime(MakeManagedString(game_content::sprites::kAttackClip), kAttackClipStart);
  // Added rather than set, so the overshoot is not lost: a cooldown of -0.02 with an interval of 1
  // becomes 0.98, and the attack rate does not depend on the frame length.
  cooldown += attackInterval;
  AttackProjectile::Launch(projectileAnimation, this, target, DamageAgainst(target), kProjectileDelay);
  // Cries belong to strikes without a projectile animation; the strike itself still travels as an
  // invisible projectile.
  if (projectileAnimation && RuntimeApi::GetStringLength(projectileAnimation) > 0) return;
  if (s_CryTimer0 > 0.0f && s_CryTimer1 > 0.0f) return;
  // The battle's own draws, each apart from what the sounds may draw.
  BattleController* controller = BattleController::FindBattleController();
  float r = 0.0f;
  {
    const BattleRandomScope draws(controller);
    r = VE::Random::get_value();
  }
  // One draw serves both cries from opposite ends: 0.97 can start the first, 0.02 the second, and
  // values between start none.
  if (r > 1.0f - kCryChance && s_CryTimer0 <= 0.0f) {
    if (SoundPlayer::IsSoundOn()) GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kBattleCry1));
    // Drawn whether or not sound is on, so muting does not change the sequence of battle draws.
    // The added dt makes up for the countdown in this frame's late pass.
    const BattleRandomScope draws(controller);
    s_CryTimer0 = VE::Random::Range(0.1f, 0.3f) + dt;
  }
  if (r < kCryChance && s_CryTimer1 <= 0.0f) {
    if (SoundPlayer::IsSoundOn()) GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kBattleCry2));
    const BattleRandomScope draws(controller);
    s_CryTimer1 = VE::Random::Range(0.1f, 0.2f) + dt;
  }
}

void BattleUnit::WalkTowards(float dt) {
  if (moveSpeed == 0.0f) {
    PlayAnimation(MakeManagedString(game_content::sprites::kIdleClip));
    return;
  }
  PlayAnimation(MakeManagedString(game_content::sprites::kWalkClip));
  float dx = target->x - x;
  float dy = target->y - y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A unit standing on its target has no direction, and dividing by the length would spoil its
  // position.
  if (length > 1e-5f) {
    dx /= length;
    dy /= length;
  } else {
    dx = dy = 0.0f;
  }
  x += dx * moveSpeed * dt;
  y += dy * moveSpeed * dt;
  if (!ownUnits) return;
  // Pushes this unit out of allies closer than kSpacing. x and y change during the loop, so each
  // ally is measured against the position the previous pushes left.
  for (int32_t i = ownUnits->get_Count() - 1; i >= 0; --i) {
    BattleUnit* ally = ownUnits->get_Item(i);
    if (!ally || ally == this || ally->fixedPosition) continue;
    const float ox = x - ally->x;
    const float oy = y - ally->y;
    const float squared = ox * ox + oy * oy;
    if (!(squared < kSpacingSquared)) continue;
    const float d = std::sqrt(squared);
    if (!(d > 0.0f)) continue;
    const float push = (kSpacing - d) * 0.5f;
    const float px = ox / d * push;
    const float py = oy / d * push;
    // Half the overlap is removed either way. With spacing S and a distance of 0.6 S the push is
    // 0.2 S: an ally with a cooldown of zero or more stays put and this unit moves all of it,
    // otherwise both move 0.1 S.
    if (ally->cooldown >= 0.0f) {
      x += px;
      y += py;
    } else {
      x += px * 0.5f;
      y += py * 0.5f;
      ally->x -= px * 0.5f;
      ally->y -= py * 0.5f;
    }
  }
}

// Ignored away from the authority and for a unit already out of hp, so late projectiles cannot
// kill twice. The listener hears the new hp before Die sets it to zero, so it may be given a
// negative value.
void BattleUnit::ApplyHit(int32_t damage) {
  if (!BattleSync::IsLocalAuthority()) return;
  const float amount = std::ceil(float(damage) * incomingFactor);
  if (!(hp > 0.0f)) return;
  hp -= amount;
  if (listener) listener->OnHpChanged(hp);
  if (hp <= kDyingHp) Die();
}

void BattleUnit::Heal(int32_t amount) {
  if (!BattleSync::IsLocalAuthority() || !(hp > 0.0f)) return;
  const float before = hp;
  hp = std::min(hp + float(amount), maxHp);
  // Only the hp really gained counts: healing 5 at 18 of 20 adds 2 to both values.
  predictedHp += hp - before;
}

void BattleUnit::Die() {
  // A unit dies once: a second call (a record and the simulation both) hops and reports nothing.
  if (VE::Present(get_gameObject()->GetComponentGeneric<UnitDeathHop>())) return;
  hp = 0.0f;
  alive = false;
  PlayAnimation(MakeManagedString(game_content::sprites::kDeathClip));
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kDeath));
  if (VE::Present(marker)) marker->SetColor(VE::Color{0.0f, 0.0f, 0.0f, 0.0f});
  if (ownUnits) ownUnits->Remove(this);
  // The hop component is also the mark by which the check at the top recognises a unit that has
  // already died.
  get_gameObject()->AddComponentGeneric<UnitDeathHop>()->Begin(this, typeId);
  if (BattleController* controller = BattleController::FindBattleController()) controller->OnUnitDied(this);
  RemoveEffects();
  if (listener) listener->OnDied();
}

void BattleUnit::AddBuff(TimedBuff* buff) {
  if (!buff) RuntimeApi::RaiseArgumentNullException("buff");
  if (!buffs) buffs = RuntimeApi::New<List<TimedBuff*>>();
  buffs->Add(buff);
}

// Matches the exact class, so an effect of a derived class is not found; the first match in the
// list wins.
TimedBuff* BattleUnit::GetEffect(ManagedTypeObject* type) {
  if (!buffs || !type) return nullptr;
  ManagedClass* wanted = RuntimeApi::TypeObjectGetClass(type);
  for (int32_t i = 0; i < buffs->get_Count(); ++i)
    if (TimedBuff* effect = buffs->get_Item(i); effect && effect->GetClass() == wanted) return effect;
  return nullptr;
}

void BattleUnit::RemoveEffects() {
  if (!buffs) return;
  for (int32_t i = buffs->get_Count() - 1; i >= 0; --i) {
    TimedBuff* effect = buffs->get_Item(i);
    if (!VE::Present(effect)) continue;
    effect->Stop();
    VE::Object::DestroyWithoutDelay(effect);
  }
  buffs->Clear();
}

// --- RegenerationTicker --------------------------------------------------------------------------

void RegenerationTicker::Update() {
  if (BattleActs()) Tick(VE::Time::get_deltaTime());
}

// Heals at most once per call and carries the rest: with a duration of 1, reaching 1.2 heals and
// leaves 0.2. The amount loses its fraction, so 2.7 heals 2.
void RegenerationTicker::Tick(float dt) {
  accumulated += dt;
  if (accumulated < duration) return;
  accumulated -= duration;
  if (VE::Present(unit)) unit->Heal(int32_t(amount));
}

// --- AttackProjectile ----------------------------------------------------------------------------

namespace {
// Negative because a positive facing looks left: facing -1 gives +2.8, a flight to the right.
constexpr float kProjectileSpeed = -2.8f;
constexpr float kProjectileLift = 0.1f;
constexpr int32_t kProjectileFrames = 300;
// Placed out of sight before it is set up.
constexpr float kParked = 1000.0f;
}  // namespace

AttackProjectile* AttackProjectile::Launch(ManagedString* animation, BattleUnit* from, BattleUnit* to, int32_t amount,
                                           float wait) {
  BattleController* controller = BattleController::FindBattleController();
  VE::Transform* parent = controller ? controller->get_transform() : nullptr;
  auto* projectile = GameHelpers::InstantiatePrefabUnder<AttackProjectile*>(
      MakeManagedString(game_content::prefabs::kArrow), parent, VE::Vector3{kParked, kParked, 0.0f});
  if (!VE::Present(projectile)) return nullptr;
  projectile->Init(animation, from, to, amount, wait);
  return projectile;
}

// Sets every field a previous flight may have left, since the object comes from a pool. Both units
// must exist, as they are read without a check.
void AttackProjectile::Init(ManagedString* animation, BattleUnit* from, BattleUnit* to, int32_t amount, float wait) {
  attacker = from;
  target = to;
  damage = amount;
  delay = wait;
  animationName = animation ? animation : MakeManagedString("");
  get_gameObject()->SetActive(true);
  CacheComponents();
  // A strike without a projectile animation still draws the arrow's atlas, made invisible below.
  Pliv::PlivSpriteAnimation* clips = nullptr;
  if (VE::Present(animator)) {
    clips = VE::Resources::LoadGeneric<Pliv::PlivSpriteAnimation>(MakeManagedString(game_content::prefabs::kArrow));
    if (!VE::Present(clips))
      clips = UnitClipLibraries::Find(MakeManagedString(
          (std::string(game_content::sprites::kLibraryPrefix) + game_content::prefabs::kArrow).c_str()));
    animator->SetLibrary(clips);
  }
  // A sprite without a collection cannot take a scale: it draws the library's atlas.
  if (Pliv::PlivSpriteCollectionData* atlas = UnitClipLibraries::CollectionOf(clips);
      atlas && VE::Present(sprite) && !sprite->GetCollection())
    sprite->SetSpriteFromCollection(atlas, 0);
  const float facing = from->GetFacing().x;
  scaleFactor = 1.0f;
  SetFacing(facing);
  // GetFacing returns the sprite's scale, so the attacker's size counts too: a scale of -1.5 flies
  // at 4.2.
  speed = facing * kProjectileSpeed;
  x = from->x;
  y = from->y;
  height = kProjectileLift;
  SetAlpha(0.0f);
  launched = false;
  lifeFrames = kProjectileFrames;
  // Reserves the damage at launch, so that other units choose a different target once enough is on
  // its way; Cancel returns the same amount.
  if (BattleSync::IsLocalAuthority()) to->predictedHp -= float(amount);
  if (RuntimeApi::GetStringLength(animationName) > 0 && VE::Present(animator)) {
    // A library of one clip plays it under any name (the data folder's arrow flies).
    if (clips && clips->clips && clips->clips->Length() == 1)
      animator->PlayClip((*clips->clips)[0], kAttackClipStart, 0.0f);
    else
      animator->PlayByNameFromTime(animationName, kAttackClipStart);
  }
  SetPosition();
}

void AttackProjectile::Update() {
  if (BattleActs()) Step(VE::Time::get_deltaTime());
}

// Returns true while the projectile is still waiting or flying, false once it is finished.
bool AttackProjectile::Step(float dt) {
  if (!target && !attacker) return false;  // back in the pool
  // An attacker's death stops only a strike still in its delay; one already in flight goes on to
  // its target.
  if ((!VE::Present(attacker) || !attacker->alive) && delay > 0.0f) {
    Cancel();
    return false;
  }
  if (!VE::Present(target)) {
    Cancel();
    return false;
  }
  // Counts waiting steps as well, and ends a projectile that never gets past its target.
  const int32_t before = lifeFrames--;
  if (before < 0) {
    Cancel();
    return false;
  }
  if (!launched) {
    // The step that uses up the delay does not move yet: a delay of 0.2 with steps of 0.1 waits
    // twice and launches on the third.
    if (delay > 0.0f) {
      delay -= dt;
      return true;
    }
    launched = true;
    if (RuntimeApi::GetStringLength(animationName) > 0) SetAlpha(1.0f);
  }
  x += speed * dt;
  SetPosition();
  // Positive once the projectile has passed the target's x in its direction of flight, left or
  // right; height and y play no part.
  if (speed * (x - target->x) > 0.0f) {
    BattleUnit* hit = target;
    // Cleared before ApplyHit, which may run Die and its listeners, so this projectile already
    // counts as finished by then.
    attacker = nullptr;
    target = nullptr;
    hit->ApplyHit(damage);
    ReturnToPool();
    return false;
  }
  return true;
}

void AttackProjectile::Cancel() {
  if (VE::Present(target) && BattleSync::IsLocalAuthority()) target->predictedHp += float(damage);
  launched = false;
  attacker = nullptr;
  target = nullptr;
  ReturnToPool();
}

// --- UnitDeathHop --------------------------------------------------------------------------------

namespace {
constexpr float kHopX = 0.6f;
constexpr float kHopY = 1.8f;
constexpr float kHopLife = 0.667f;
constexpr float kHopFlash = 0.11f;
constexpr float kLanded = -0.01f;
}  // namespace

// Type 2 gets no push at the start. For the others a unit facing right, with scale -1, is thrown
// to the left, away from what it faced.
void UnitDeathHop::Begin(SpriteCharacter* dying, int32_t unitTypeId) {
  unit = dying;
  if (unitTypeId == 2) {
    velocityX = velocityY = 0.0f;
  } else {
    velocityX = dying->GetFacing().x * kHopX;
    velocityY = kHopY;
  }
  life = kHopLife;
  flash = kHopFlash;
  if (VE::Present(dying->sprite)) dying->sprite->SetColor(VE::Color{1.0f, 1.0f, 1.0f, 1.0f});
}

// Does not ask BattleActs, so a hop already begun is not stopped when the match holds the battle.
void UnitDeathHop::Update() { Step(VE::Time::get_deltaTime()); }

bool UnitDeathHop::Step(float dt) {
  if (!VE::Present(unit)) return false;
  if (flash > 0.0f) {
    flash -= dt;
    if (flash < 0.0f && VE::Present(unit->sprite)) unit->sprite->SetColor(VE::Color{0.0f, 0.0f, 0.0f, 1.0f});
  }
  // Landing sets the height to kLanded, which is itself below zero, so the movement stops there
  // while life runs on.
  if (unit->height >= 0.0f) {
    velocityY += gravity * dt;
    unit->x += velocityX * dt;
    unit->height += velocityY * dt;
  }
  if (unit->height < 0.0f) unit->height = kLanded;
  if (life > 0.0f) life -= dt;
  if (life > 0.0f) return true;
  SpriteCharacter* done = unit;
  unit = nullptr;
  done->get_gameObject()->set_name(MakeManagedString(game_content::prefabs::kBattleUnit));
  // The component has to go before the object is pooled: if it stayed, Die would take the reused
  // unit for one already dead.
  VE::Object::DestroyWithoutDelay(this);
  done->ReturnToPool();
  return false;
}
}  // namespace Game
