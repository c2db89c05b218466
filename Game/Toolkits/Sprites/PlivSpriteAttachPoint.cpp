/*
 * Keeps child transforms lined up with the named points of the sprite's current entry. For each
 * point it moves the attachments of the same name or creates one, marks those in use, and can then
 * switch the rest off. The marks live in one array shared by all instances, so each update must
 * leave it all false for the next.
 */
#include "Game/Toolkits/Sprites/PlivSpriteAttachPoint.h"

#include <algorithm>

namespace Pliv {
namespace VE = VeltoEngine;

void PlivSpriteAttachPoint::StaticCtor() { matchMarks = ManagedArrayOf<bool>::New(32); }

void PlivSpriteAttachPoint::Ctor() {
  attachments = RuntimeApi::New<System::Collections::Generic::List<VE::Transform*>>();
  nameCache = RuntimeApi::New<System::Collections::Generic::Dictionary<VE::Transform*, ManagedString*>>();
}

// Carries the old marks over because it can run in the middle of an update. It swaps the shared
// array, so a caller holding the old pointer has to read matchMarks again.
void PlivSpriteAttachPoint::EnsureMarks(int32_t count) {
  ManagedArrayOf<bool>* marks = matchMarks;
  if (marks->Length() >= count) return;
  auto* grown = ManagedArrayOf<bool>::New(count);
  for (int32_t i = 0; i < marks->Length(); ++i) (*grown)[size_t(i)] = (*marks)[size_t(i)];
  matchMarks = grown;
}

void PlivSpriteAttachPoint::Start() {
  if (!Present(sprite)) sprite = GetComponentGeneric<PlivBaseSprite>();
  if (Present(sprite)) UpdateAttachments(sprite);
}

// The name is read once per transform; renaming the transform later does not change which point it
// matches.
ManagedString* PlivSpriteAttachPoint::CachedName(VE::Transform* attachment) {
  ManagedString* name = nullptr;
  if (nameCache->TryGetValue(attachment, name)) return name;
  name = attachment->get_name();
  nameCache->set_Item(attachment, name);
  return name;
}

void PlivSpriteAttachPoint::PlaceAttachment(PlivSpritePoint* point, VE::Transform* attachment) {
  const VE::Vector3 s = sprite->GetScale();
  attachment->set_localPosition(VE::Vector3{point->position.x * s.x, point->position.y * s.y, point->position.z * s.z});
  attachment->set_localScale(s);
  // Mirroring on one axis reverses the turning sense, on both axes it cancels out. With scale (-1,
  // 1, 1), a point at x = 2 with angle 30 goes to x = -2 with angle -30.
  const float sign = (s.x < 0 ? -1.0f : 1.0f) * (s.y < 0 ? -1.0f : 1.0f);
  attachment->set_localEulerAngles(VE::Vector3{0, 0, point->angle * sign});
}

void PlivSpriteAttachPoint::UpdateAttachments(PlivBaseSprite* source) {
  (void)source;
  PlivSpriteEntry* entry = sprite->GetCurrentEntry();
  if (!entry || !entry->points || entry->points->Length() == 0) return;
  ManagedArrayOf<PlivSpritePoint*>* points = entry->points;
  if (!attachments) RuntimeApi::RaiseNullReferenceException();
  // Sized for the attachments because marks are indexed by attachment, not by point.
  EnsureMarks(std::max(attachments->get_Count(), points->Length()));
  ManagedArrayOf<bool>* marks = matchMarks;
  for (int32_t p = 0; p < points->Length(); ++p) {
    PlivSpritePoint* point = (*points)[size_t(p)];
    if (!point) RuntimeApi::RaiseNullReferenceException();
    bool matched = false;
    for (int32_t a = 0; a < attachments->get_Count(); ++a) {
      VE::Transform* attachment = attachments->get_Item(a);
      // There is no break after a match, so all attachments that share the point's name are
      // placed.
      if (!Present(attachment) || !ManagedStrings::Equals(point->name, CachedName(attachment))) continue;
      (*marks)[size_t(a)] = true;
      PlaceAttachment(point, attachment);
      matched = true;
    }
    if (matched) continue;
    auto* object = RuntimeApi::New<VE::GameObject>(point->name);
    VE::Transform* created = object->get_transform();
    // Parented before it is placed, since the position, scale and angle are local to the parent.
    created->set_parent(get_transform());
    PlaceAttachment(point, created);
    // The new attachment's index equals the count before Add, so one more slot is needed: with 32
    // attachments, index 32 needs a length of 33.
    EnsureMarks(attachments->get_Count() + 1);
    marks = matchMarks;
    (*marks)[size_t(attachments->get_Count())] = true;
    attachments->Add(created);
  }
  if (hideUnused)
    for (int32_t a = 0; a < attachments->get_Count(); ++a) {
      VE::Transform* attachment = attachments->get_Item(a);
      if (!Present(attachment)) continue;
      VE::GameObject* object = attachment->get_gameObject();
      const bool marked = (*marks)[size_t(a)];
      // SetActive is called just where the state differs from the mark.
      if (marked != object->get_activeSelf()) object->SetActive(marked);
    }
  for (int32_t i = 0; i < marks->Length(); ++i) (*marks)[size_t(i)] = false;
}

void PlivUtil::StaticCtor() { groupLabel = MakeManagedString(""); }

}  // namespace Pliv
