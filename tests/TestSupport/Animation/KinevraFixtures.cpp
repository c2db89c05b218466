// Sections: Blobs; Skeletons, poses and humanoids; Avatars and rigs; Clips and blend trees;
// Controllers; Parameters.

#include "tests/TestSupport/Animation/KinevraFixtures.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/HumanTables.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Core/Logging/Log.h"

namespace kinevra::fixtures {

// --- Blobs ---------------------------------------------------------------------------------------

namespace {
// Builds skeletons, avatars, clips, blend trees and controllers for animation tests from plain
// description structs. A Write function reserves records in a BlobBuilder, fills them and links
// them by pointers into the same buffer; larger writers call the smaller ones for their parts. The
// buffer does not move or grow, so a record stays where it is while later ones are added, and
// running out of room throws. A Blob copies finished bytes to an address of another alignment.
// Parameters stands apart: it takes its memory from a shared allocator and returns it in its
// destructor.
uint8_t* Aligned16(std::unique_ptr<uint8_t[]>& storage, size_t size) {
  // Rounding up to 32 skips at most 31 bytes and the shift adds 16, so 47 spare bytes are enough
  // and 48 are taken.
  storage.reset(new uint8_t[size + 48]());
  // 16 past a 32 boundary: a relocated blob never shares the builder's 64-byte alignment.
  const uintptr_t p = (reinterpret_cast<uintptr_t>(storage.get()) + 31) & ~uintptr_t(31);
  // Storage at address 1000 gives p = 1024 and a result of 1040. The result points into storage,
  // so it lasts only as long as storage does.
  return reinterpret_cast<uint8_t*>(p + 16);
}
}  // namespace

Blob::Blob(const std::vector<uint8_t>& bytes) : m_Size(bytes.size()) {
  m_Data = Aligned16(m_Storage, bytes.size());
  // An empty vector may return a null data pointer, so the copy is skipped; m_Data still points at
  // valid storage.
  if (!bytes.empty()) std::memcpy(m_Data, bytes.data(), bytes.size());
}

BlobBuilder::BlobBuilder(size_t capacity) : m_Capacity(capacity) {
  m_Storage.reset(new uint8_t[capacity + 64]());
  // Rounding up to 64 uses at most 63 of the 64 extra bytes, so the full capacity remains after
  // m_Base.
  m_Base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_Storage.get()) + 63) & ~uintptr_t(63));
}

// Hands out the buffer front to back. Single records are not given back; they live as long as the
// builder's storage.
void* BlobBuilder::Reserve(size_t size, size_t alignment) {
  // The offset is aligned, not the address, so alignments that divide the base's 64 hold for the
  // address too. With 20 bytes used and an alignment of 16, the record starts at (20 + 15) / 16 *
  // 16 = 32.
  const size_t at = (m_Used + alignment - 1) / alignment * alignment;
  // The check comes before m_Used changes, so a request that throws leaves the builder as it was.
  if (at + size > m_Capacity) throw std::length_error("fixture blob too large");
  std::memset(m_Base + at, 0, size);
  m_Used = at + size;
  return m_Base + at;
}

// --- Skeletons, poses and humanoids --------------------------------------------------------------

SkeletonConstant* WriteSkeleton(BlobBuilder& b, const SkeletonDesc& d) {
  SkeletonConstant* s = b.New<SkeletonConstant>();
  const uint32_t n = uint32_t(d.parents.size());
  s->m_NodeCount = n;
  SkeletonNode* nodes = b.New<SkeletonNode>(n);
  // The -1 leaves a node without axes; the writers of rigged skeletons set m_AxesIndex afterwards.
  for (uint32_t i = 0; i < n; ++i) nodes[i] = SkeletonNode{d.parents[i], -1};
  // An empty skeleton gets a null node pointer, not the address of an array with no elements.
  s->m_Nodes = n ? nodes : nullptr;
  std::vector<uint32_t> ids = d.ids;
  // Without ids a node's index serves as its id, so three parents give ids 0, 1 and 2.
  if (ids.empty())
    for (uint32_t i = 0; i < n; ++i) ids.push_back(i);
  s->m_NodeIdCount = uint32_t(ids.size());
  s->m_NodeIds = b.Array(ids);
  return s;
}

SkeletonPose* WritePose(BlobBuilder& b, uint32_t count, const std::vector<TransformX>& transforms) {
  SkeletonPose* p = b.New<SkeletonPose>();
  p->m_Count = count;
  TransformX* x = count ? b.New<TransformX>(count, 16) : nullptr;
  // Transforms beyond count are dropped. Nodes beyond the end of the list are left as New made
  // them and are not set to identity here.
  for (uint32_t i = 0; i < count && i < transforms.size(); ++i) x[i] = transforms[i];
  p->m_X = x;
  return p;
}

SkeletonDesc ThreeNodeRig() { return SkeletonDesc{{-1, 0, 1}, {10, 20, 30}}; }

// Node 0 is an extra root with id 100, so human bone k sits at node k + 1 with id 101 + k. The
// humanoid writers rely on this shift when they fill m_BoneToNode.
SkeletonDesc HumanoidSkeleton() {
  // Parents by human bone: hips under the root; legs under hips; spine chain; arms under shoulders.
  const int32_t boneParent[kHumanBoneCount] = {-1, 0,  0,  1,  2,  3,  4,  0, 7, 8,  9,  8,
                                               8,  11, 12, 13, 14, 15, 16, 5, 6, 10, 10, 10};
  SkeletonDesc d;
  d.parents.push_back(-1);
  d.ids.push_back(100);
  for (int bone = 0; bone < kHumanBoneCount; ++bone) {
    // A parent bone is shifted by one like the bone itself, and -1 becomes the root. Bone 3 has
    // parent bone 1, so node 4 gets parent node 2.
    d.parents.push_back(boneParent[bone] < 0 ? 0 : boneParent[bone] + 1);
    d.ids.push_back(uint32_t(101 + bone));
  }
  return d;
}

// Puts the humanoid skeleton under one more root, with id 1. Ids agree between the two skeletons
// while indices differ by one, so a node map between them cannot pass by being the identity.
SkeletonDesc HumanoidAvatarSkeleton() {
  const SkeletonDesc human = HumanoidSkeleton();
  SkeletonDesc d;
  d.parents.push_back(-1);
  d.ids.push_back(1);
  for (size_t i = 0; i < human.parents.size(); ++i) {
    // The old root's -1 becomes 0, the new root, and the other parents move along with their
    // nodes.
    d.parents.push_back(human.parents[i] + 1);
    d.ids.push_back(human.ids[i]);
  }
  return d;
}

// The plain humanoid has no axes, no reference transforms and no finger nodes; the overload that
// takes a HumanoidDesc supplies them.
HumanoidConstant* WriteHumanoid(BlobBuilder& b) {
  HumanoidConstant* h = b.New<HumanoidConstant>();
  SkeletonDesc d = HumanoidSkeleton();
  h->m_HumanSkeleton = WriteSkeleton(b, d);
  h->m_ReferencePose = WritePose(b, uint32_t(d.parents.size()));
  // There are 15 slots a hand, three phalanges for five fingers, and -1 means no node.
  std::vector<int32_t> fingers(15, -1);
  h->m_LeftFingerBones = b.Array(fingers);
  h->m_RightFingerBones = b.Array(fingers);
  for (int bone = 0; bone < kHumanBoneCount; ++bone) {
    h->m_BoneToNode[bone] = bone + 1;
    // Equal shares, so the masses add up to 1 within rounding.
    h->m_BoneMass[bone] = 1.0f / kHumanBoneCount;
  }
  return h;
}

namespace {
// Returns the rotation as a quaternion with w last. The axis must have unit length, as it is not
// normalised here. A turn of 0.2 about z gives about (0, 0, 0.0998, 0.9950).
math::float4 AxisAngle(float x, float y, float z, float radians) {
  const float s = std::sin(0.5f * radians), c = std::cos(0.5f * radians);
  return math::F4(x * s, y * s, z * s, c);
}
}  // namespace

HumanoidConstant* WriteHumanoid(BlobBuilder& b, const HumanoidDesc& d) {
  // Local offsets by human bone, standing: y up, the character's left at -x.
  const float offsets[kHumanBoneCount][3] = {
      {0, 1.0f, 0},       {-0.1f, -0.05f, 0},     {0.1f, -0.05f, 0},     {0, -0.45f, 0},    {0, -0.45f, 0},
      {0, -0.45f, 0},     {0, -0.45f, 0},         {0, 0.1f, 0},          {0, 0.15f, 0},     {0, 0.2f, 0},
      {0, 0.1f, 0},       {-0.05f, 0.15f, 0},     {0.05f, 0.15f, 0},     {-0.12f, 0, 0},    {0.12f, 0, 0},
      {-0.28f, 0, 0},     {0.28f, 0, 0},          {-0.25f, 0, 0},        {0.25f, 0, 0},     {0, -0.05f, 0.12f},
      {0, -0.05f, 0.12f}, {-0.03f, 0.05f, 0.08f}, {0.03f, 0.05f, 0.08f}, {0, -0.03f, 0.05f}};
  SkeletonDesc skeleton = HumanoidSkeleton();
  // Taken before the fingers are appended, so that the loop below can tell body nodes, which have
  // an entry in offsets, from finger nodes, which do not.
  const uint32_t bodyNodes = uint32_t(skeleton.parents.size());
  // Fingers: three phalanges under each hand, five fingers a hand.
  std::vector<int32_t> fingerNodes[2] = {std::vector<int32_t>(15, -1), std::vector<int32_t>(15, -1)};
  if (d.fingers) {
    for (int hand = 0; hand < 2; ++hand) {
      for (int f = 0; f < 5; ++f) {
        // A finger starts at the hand's node, which is the bone index plus one.
        int32_t parent = 1 + (hand == 0 ? int32_t(human::kLeftHand) : int32_t(human::kRightHand));
        for (int p = 0; p < 3; ++p) {
          // The size before the push is the index the new node will get. Slots run finger by
          // finger, so the last phalange of the second finger is slot 3 * 1 + 2 = 5.
          fingerNodes[hand][size_t(3 * f + p)] = int32_t(skeleton.parents.size());
          skeleton.parents.push_back(parent);
          // The parent has already been pushed, so the id is the node's index plus 201, which
          // keeps it clear of the body ids that start at 100.
          skeleton.ids.push_back(uint32_t(200 + skeleton.parents.size()));
          // The node just added becomes the parent of the next phalange, which makes the finger a
          // chain.
          parent = int32_t(skeleton.parents.size()) - 1;
        }
      }
    }
  }
  const uint32_t n = uint32_t(skeleton.parents.size());
  HumanoidConstant* h = b.New<HumanoidConstant>();
  SkeletonConstant* s = WriteSkeleton(b, skeleton);
  std::vector<TransformX> reference(n, TransformIdentity());
  std::vector<SkeletonAxes> axes(n);
  // The root is skipped and keeps an axes index of -1. Its entry in axes is still present, so that
  // an axes index equals the node index.
  for (uint32_t node = 1; node < n; ++node) {
    SkeletonAxes& a = axes[node];
    // The angles repeat every five nodes and the y sign alternates, so neighbouring joints differ.
    // Node 7 has k = 2, giving a pre-rotation of 0.4, a post-rotation of -0.2 and a y sign of -1.
    const float k = float(node % 5);
    a.m_PreRotation = AxisAngle(0, 0, 1, 0.2f + 0.1f * k);
    a.m_PostRotation = AxisAngle(0, 1, 0, -0.3f + 0.05f * k);
    a.m_AxisSign = math::F4(1, node % 2 ? -1.0f : 1.0f, 1, 1);
    // The limits differ by axis and are not symmetric about zero, so swapping two axes, or minimum
    // and maximum, changes the result.
    a.m_AngleMin = math::F4(-0.6f, -0.8f, -1.0f, 0);
    a.m_AngleMax = math::F4(0.5f, 0.9f, 1.1f, 0);
    a.m_AxisLength = 0.05f;
    a.m_RotationMode = d.rotationMode;
    s->m_Nodes[node].m_AxesIndex = int32_t(node);
    if (node < bodyNodes) {
      // Offsets are listed by bone, and the bone of a body node is its index minus one.
      const float* o = offsets[node - 1];
      reference[node].t = math::F4(o[0], o[1], o[2], 0);
    } else {
      reference[node].t = math::F4(-0.03f, 0, 0, 0);
    }
  }
  s->m_AxesCount = n;
  s->m_AxesArray = b.Array(axes, 16);
  h->m_HumanSkeleton = s;
  h->m_ReferencePose = WritePose(b, n, reference);
  h->m_LeftFingerBones = b.Array(fingerNodes[0]);
  h->m_RightFingerBones = b.Array(fingerNodes[1]);
  h->m_LeftFingersPresent = h->m_RightFingersPresent = d.fingers ? 1 : 0;
  for (int bone = 0; bone < kHumanBoneCount; ++bone) {
    h->m_BoneToNode[bone] = bone + 1;
    // Masses of 1.0, 1.1 and 1.2 in turn. Unlike in the plain humanoid they do not add up to 1.
    h->m_BoneMass[bone] = 1.0f + 0.1f * float(bone % 3);
  }
  // Leaving out a bone only clears its map entry. Its node stays in the skeleton with its children
  // under it, and its mass is kept.
  if (!d.chest) h->m_BoneToNode[human::kChest] = -1;
  if (!d.neck) h->m_BoneToNode[human::kNeck] = -1;
  if (!d.shoulders) h->m_BoneToNode[human::kLeftShoulder] = h->m_BoneToNode[human::kRightShoulder] = -1;
  return h;
}

// --- Avatars and rigs ----------------------------------------------------------------------------

AvatarConstant* WriteAvatar(BlobBuilder& b, const AvatarDesc& d) {
  AvatarConstant* c = b.New<AvatarConstant>();
  SkeletonConstant* s = WriteSkeleton(b, d.skeleton);
  c->m_AvatarSkeleton = s;
  // No transforms are passed, so neither pose of this avatar holds identity transforms;
  // WriteRigAvatar is the one that writes real offsets.
  c->m_AvatarSkeletonPose = WritePose(b, s->m_NodeCount);
  c->m_DefaultPose = WritePose(b, s->m_NodeCount);
  c->m_RootMotionBoneIndex = d.rootMotionNode;
  if (d.human) {
    HumanoidConstant* h = d.riggedHuman ? WriteHumanoid(b, HumanoidDesc{}) : WriteHumanoid(b);
    c->m_Human = h;
    const SkeletonConstant* hs = h->m_HumanSkeleton.Get();
    // The map has one entry per human node and the inverse one per avatar node, so the two sizes
    // can differ.
    int32_t* map = b.New<int32_t>(hs->m_NodeCount);
    // At least one element is reserved, so BuildInverseNodeMap gets a real array even for an empty
    // avatar skeleton. The stored pointer is still null in that case.
    int32_t* inverse = b.New<int32_t>(s->m_NodeCount ? s->m_NodeCount : 1);
    BuildNodeMap(hs, s, map);
    // The inverse is derived from map, so map must be built first.
    BuildInverseNodeMap(map, hs->m_NodeCount, inverse, s->m_NodeCount);
    c->m_HumanSkeletonIndexCount = hs->m_NodeCount;
    c->m_HumanSkeletonIndexArray = map;
    c->m_HumanSkeletonReverseIndexCount = s->m_NodeCount;
    c->m_HumanSkeletonReverseIndexArray = s->m_NodeCount ? inverse : nullptr;
  }
  return c;
}

HumanRigDesc BoxFigureRig() {
  using namespace human;
  HumanRigDesc d;
  // A bone follows its parent in the list, as WriteRigAvatar demands. The hips carry the whole
  // mass, and left and right mirror each other in x. The offsets add up along a chain: a foot lies
  // 0.1 + 0.6 + 0.6 = 1.3 below the hips.
  d.bones = {{kHips, -1, {0, 0, 0}, 1.0f, 0},
             {kSpine, kHips, {0, 0.2f, 0}, 0.0f, 0},
             {kHead, kSpine, {0, 0.6f, 0}, 0.0f, 0},
             {kLeftUpperLeg, kHips, {-0.25f, -0.1f, 0}, 0.0f, 0},
             {kRightUpperLeg, kHips, {0.25f, -0.1f, 0}, 0.0f, 0},
             {kLeftLowerLeg, kLeftUpperLeg, {0, -0.6f, 0}, 0.0f, 0},
             {kRightLowerLeg, kRightUpperLeg, {0, -0.6f, 0}, 0.0f, 0},
             {kLeftFoot, kLeftLowerLeg, {0, -0.6f, 0}, 0.0f, 0},
             {kRightFoot, kRightLowerLeg, {0, -0.6f, 0}, 0.0f, 0},
             {kLeftUpperArm, kSpine, {-0.3f, 0.45f, 0}, 0.0f, 0},
             {kRightUpperArm, kSpine, {0.3f, 0.45f, 0}, 0.0f, 0},
             {kLeftLowerArm, kLeftUpperArm, {-0.4f, 0, 0}, 0.0f, 0},
             {kRightLowerArm, kRightUpperArm, {0.4f, 0, 0}, 0.0f, 0},
             {kLeftHand, kLeftLowerArm, {-0.4f, 0, 0}, 0.0f, 0},
             {kRightHand, kRightLowerArm, {0.4f, 0, 0}, 0.0f, 0}};
  // Ids are filled in once the list is complete, because RigBonePath looks up parents in d.bones.
  // The zeros in the table are replaced here.
  for (size_t i = 0; i < d.bones.size(); ++i) d.bones[i].id = StringToHash(RigBonePath(d, i).c_str());
  return d;
}

std::string RigBonePath(const HumanRigDesc& d, size_t index) {
  std::string path = HumanBoneName(d.bones[index].bone);
  // Walks from the bone towards the top and puts each parent's name in front, so a foot's path
  // reads hips, upper leg, lower leg, foot, joined by slashes. It stops at a negative parent or at
  // one the rig does not contain. The skeleton's root node is not part of the path.
  for (int32_t parent = d.bones[index].parentBone; parent >= 0;) {
    const HumanBoneDesc* found = nullptr;
    for (const HumanBoneDesc& bone : d.bones)
      if (bone.bone == parent) found = &bone;
    if (!found) break;
    path = std::string(HumanBoneName(parent)) + "/" + path;
    parent = found->parentBone;
  }
  return path;
}

AvatarConstant* WriteRigAvatar(BlobBuilder& b, const HumanRigDesc& d) {
  // Node 0 is the root, so the bone at index i of the description becomes node i + 1.
  SkeletonDesc skeleton{{-1}, {d.rootId}};
  std::vector<TransformX> reference(1, TransformIdentity());
  for (const HumanBoneDesc& bone : d.bones) {
    int32_t parent = 0;
    // The search ends at the bone itself, so only bones listed earlier can be found as its parent.
    for (size_t i = 0; i < d.bones.size() && &d.bones[i] != &bone; ++i)
      if (d.bones[i].bone == bone.parentBone) parent = int32_t(i) + 1;
    // A parent of 0 is right only for a bone that names none. Otherwise the named parent is listed
    // later or is absent, and the throw comes before anything is written to the builder.
    if (bone.parentBone >= 0 && parent == 0) throw std::invalid_argument("a rig bone's parent comes after it");
    skeleton.parents.push_back(parent);
    skeleton.ids.push_back(bone.id);
    TransformX x = TransformIdentity();
    x.t = math::F4(bone.offset[0], bone.offset[1], bone.offset[2], 0);
    reference.push_back(x);
  }
  const uint32_t n = uint32_t(skeleton.parents.size());
  AvatarConstant* c = b.New<AvatarConstant>();
  SkeletonConstant* s = WriteSkeleton(b, skeleton);
  c->m_AvatarSkeleton = s;
  c->m_AvatarSkeletonPose = WritePose(b, n, reference);
  c->m_DefaultPose = WritePose(b, n, reference);

  HumanoidConstant* h = b.New<HumanoidConstant>();
  c->m_Human = h;
  // The avatar and the human get separate copies of one skeleton, because only the human copy
  // receives axes below.
  SkeletonConstant* hs = WriteSkeleton(b, skeleton);
  std::vector<SkeletonAxes> axes(n);
  for (uint32_t node = 1; node < n; ++node) {
    // Limits are the same on all three axes and symmetric about zero. The root again has no axes
    // index.
    axes[node].m_AngleMin = math::F4(-d.limit, -d.limit, -d.limit, 0);
    axes[node].m_AngleMax = math::F4(d.limit, d.limit, d.limit, 0);
    hs->m_Nodes[node].m_AxesIndex = int32_t(node);
  }
  hs->m_AxesCount = n;
  hs->m_AxesArray = b.Array(axes, 16);
  h->m_HumanSkeleton = hs;
  h->m_ReferencePose = WritePose(b, n, reference);
  const std::vector<int32_t> noFingers(15, -1);
  h->m_LeftFingerBones = b.Array(noFingers);
  h->m_RightFingerBones = b.Array(noFingers);
  // Bones the rig lacks must read -1, since 0 would name the root node. The next loop fills in
  // those it has.
  for (int bone = 0; bone < kHumanBoneCount; ++bone) h->m_BoneToNode[bone] = -1;
  for (size_t i = 0; i < d.bones.size(); ++i) {
    h->m_BoneToNode[d.bones[i].bone] = int32_t(i) + 1;
    h->m_BoneMass[d.bones[i].bone] = d.bones[i].mass;
  }
  int32_t* map = b.New<int32_t>(n);
  int32_t* inverse = b.New<int32_t>(n);
  // Both skeletons hold the same ids in the same order, so with distinct ids each node corresponds
  // to the one with its own index.
  BuildNodeMap(hs, s, map);
  BuildInverseNodeMap(map, n, inverse, n);
  c->m_HumanSkeletonIndexCount = n;
  c->m_HumanSkeletonIndexArray = map;
  c->m_HumanSkeletonReverseIndexCount = n;
  c->m_HumanSkeletonReverseIndexArray = inverse;
  return c;
}

// --- Clips and blend trees -----------------------------------------------------------------------

std::vector<uint8_t> EncodeStream(const std::vector<StreamedFrame>& frames, bool terminate) {
  std::vector<uint8_t> out;
  // Appends the raw bytes of a value, in the byte order of the machine running the test.
  auto put = [&](const void* p, size_t n) {
    const uint8_t* bytes = static_cast<const uint8_t*>(p);
    out.insert(out.end(), bytes, bytes + n);
  };
  auto frame = [&](float time, const std::vector<StreamedKey>& keys) {
    // A frame is its time, its key count and then 20 bytes per key, so one with two keys takes 4 +
    // 4 + 40 = 48 bytes.
    const int32_t count = int32_t(keys.size());
    put(&time, 4);
    put(&count, 4);
    for (const StreamedKey& k : keys) put(&k, 20);
  };
  for (const StreamedFrame& f : frames) frame(f.time, f.keys);
  // The closing frame has no keys and an infinite time, so it lies after any finite time. It adds
  // 8 bytes.
  if (terminate) frame(std::numeric_limits<float>::infinity(), {});
  return out;
}

ClipConstant* WriteClip(BlobBuilder& b, const ClipDesc& d) {
  ClipConstant* c = b.New<ClipConstant>();
  // Here -1 means no curve. Zero would stand for the first curve, so cleared memory is not enough.
  for (int32_t& id : c->m_CurveIds) id = -1;
  // The id is used directly as an index into m_CurveIds, so a description must keep it within that
  // array.
  for (auto [id, curve] : d.curveIds) c->m_CurveIds[id] = curve;
  c->m_StartTime = d.startTime;
  c->m_StopTime = d.stopTime;
  c->m_Looping = d.looping;
  c->m_SeamlessLoop = d.seamlessLoop;
  c->m_DeltaPose.m_BodyX = TransformX{};
  if (!d.noCurveData) {
    ClipCurveData* data = b.New<ClipCurveData>();
    c->m_CurveData = data;
    const std::vector<uint8_t> stream = EncodeStream(d.frames);
    // Even with no frames the encoded stream holds the closing frame. A clip without streamed
    // curves therefore gets size 0 and a null stream explicitly.
    data->m_StreamSize = d.streamedCurves ? uint32_t(stream.size()) : 0;
    data->m_Stream = d.streamedCurves ? b.Array(stream, 4) : nullptr;
    data->m_StreamedCurveCount = d.streamedCurves;
    data->m_SampledCurveCount = d.sampledCurves;
    // Twelve sampled values over three curves make four frames. A remainder is dropped, and the
    // test for zero curves avoids a division by zero.
    data->m_FrameCount = d.sampledCurves ? int32_t(d.sampled.size() / d.sampledCurves) : 0;
    data->m_SampleRate = d.sampleRate;
    data->m_BeginTime = d.beginTime;
    data->m_SampledArraySize = uint32_t(d.sampled.size());
    data->m_SampledValues = b.Array(d.sampled);
    data->m_ConstantCurveCount = uint32_t(d.constants.size());
    data->m_ConstantValues = b.Array(d.constants);
  }
  // Deltas and reference values sit on the clip itself, so they are written even when noCurveData
  // leaves the curve data out.
  c->m_ValueDeltaCount = uint32_t(d.deltas.size());
  c->m_ValueDeltas = b.Array(d.deltas);
  c->m_ReferenceValueCount = uint32_t(d.references.size());
  c->m_ReferenceValues = b.Array(d.references);
  return c;
}

namespace {
float Len(float2 p) { return std::sqrt(p.x * p.x + p.y * p.y); }
// The angle is in radians from the positive x axis, and a point at the origin gives 0.
float Angle(float2 p) { return std::atan2(p.y, p.x); }
}  // namespace

BlendTreeConstant* WriteBlendTree(BlobBuilder& b, const std::vector<BlendNodeDesc>& nodes) {
  BlendTreeConstant* t = b.New<BlendTreeConstant>();
  t->m_NodeCount = uint32_t(nodes.size());
  auto* array = b.New<OffsetPtr<BlendTreeNodeConstant>>(nodes.size());
  t->m_NodeArray = nodes.empty() ? nullptr : array;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const BlendNodeDesc& d = nodes[i];
    BlendTreeNodeConstant* n = b.New<BlendTreeNodeConstant>();
    array[i] = n;
    n->m_BlendType = d.type;
    n->m_ParameterXId = d.paramX;
    n->m_ParameterYId = d.paramY;
    n->m_ChildCount = uint32_t(d.children.size());
    n->m_Children = b.Array(d.children);
    n->m_ClipIndex = d.clip;
    n->m_DurationScale = d.durationScale;
    // A node without children is a leaf: it keeps its clip index and gets no blend data, whatever
    // its type.
    if (d.children.empty()) continue;
    const uint32_t count = uint32_t(d.children.size());
    if (d.type == kBlend1D) {
      Blend1DData* x = b.New<Blend1DData>();
      // The count comes from the children, so the description must supply a threshold for each
      // child.
      x->m_ChildCount = count;
      x->m_ChildThresholdArray = b.Array(d.thresholds);
      n->m_Blend1D = x;
    } else if (d.type == kBlendDirect) {
      BlendDirectData* x = b.New<BlendDirectData>();
      x->m_ChildCount = count;
      x->m_ChildBlendEventIDArray = b.Array(d.directIds);
      x->m_NormalizedBlendValues = d.normalize;
      n->m_BlendDirect = x;
    } else {
      // Any type other than 1D and direct gets the 2D data. The pair loops index positions by
      // child, so there must be at least one position per child.
      Blend2DData* x = b.New<Blend2DData>();
      x->m_ChildCount = count;
      x->m_ChildPositionArray = b.Array(d.positions);
      std::vector<float> mags;
      for (float2 p : d.positions) mags.push_back(Len(p));
      x->m_ChildMagnitudeArray = b.Array(mags);
      // Pair data for child i and neighbour j: the vector between them and the inverse of its
      // squared length, in (x, y) or, for directional blends, (angle, magnitude) coordinates.
      std::vector<float2> vectors(size_t(count) * count);
      std::vector<float> scales(size_t(count) * count);
      for (uint32_t c = 0; c < count; ++c)
        for (uint32_t j = 0; j < count; ++j) {
          const float2 pi = d.positions[c], pj = d.positions[j];
          // The vector runs from child c to child j. For a directional blend from (1, 0) to (0, 2)
          // it is an angle difference of pi/2 and a magnitude difference of 1.
          const float2 v = d.type == kBlendFreeformCartesian ? float2{pj.x - pi.x, pj.y - pi.y}
                                                             : float2{Angle(pj) - Angle(pi), Len(pj) - Len(pi)};
          // In cartesian coordinates, (0, 0) to (3, 4) gives a squared length of 25 and a scale of
          // 0.04. A child paired with itself, or with one at the same place, has length 0 and gets
          // scale 0 in place of a division by zero.
          const float l2 = v.x * v.x + v.y * v.y;
          // The neighbour picks the row and the child the column: with three children, child 1
          // against neighbour 2 is entry 2 * 3 + 1 = 7.
          vectors[size_t(j) * count + c] = v;
          scales[size_t(j) * count + c] = l2 > 0.0f ? 1.0f / l2 : 0.0f;
        }
      x->m_ChildPairVectorArray = b.Array(vectors);
      x->m_ChildPairScaleArray = b.Array(scales);
      MotionNeighborList* lists = b.New<MotionNeighborList>(count);
      // Each child lists all the others as neighbours, so no pair is left out: of three children,
      // child 1 gets 0 and 2. A lone child gets an empty list.
      for (uint32_t c = 0; c < count; ++c) {
        std::vector<uint32_t> others;
        for (uint32_t j = 0; j < count; ++j)
          if (j != c) others.push_back(j);
        lists[c].m_NeighborCount = uint32_t(others.size());
        lists[c].m_NeighborArray = b.Array(others);
      }
      x->m_ChildNeighborListArray = lists;
      n->m_Blend2D = x;
      // Evaluation takes the first child at the origin as the centre and ignores further ones.
      if (d.type == kBlendSimpleDirectional && CountExtraOriginChildren(*x) > 0)
        WarningString("A simple directional blend tree has more than one child at the origin; the first is the centre");
    }
  }
  return t;
}

// --- Controllers ---------------------------------------------------------------------------------

namespace {
/// A count-and-array of offset pointers to records each written by `write`.
template <class T, class Item, class Write>
void PointerArray(BlobBuilder& b, uint32_t& count, OffsetPtr<OffsetPtr<T>>& field, const std::vector<Item>& items,
                  Write write) {
  count = uint32_t(items.size());
  // With no items the count is 0 and the field is left as the freshly made record has it.
  if (items.empty()) return;
  OffsetPtr<T>* array = b.New<OffsetPtr<T>>(items.size());
  field = array;
  // A write call may reserve further records, nested lists included. The array stays where it is,
  // because the builder does not move its memory.
  for (size_t i = 0; i < items.size(); ++i) array[i] = write(items[i]);
}

ConditionConstant* WriteCondition(BlobBuilder& b, const ConditionDesc& d) {
  ConditionConstant* c = b.New<ConditionConstant>();
  *c = ConditionConstant{d.mode, d.parameter, d.threshold};
  return c;
}

TransitionConstant* WriteTransition(BlobBuilder& b, const TransitionDesc& d) {
  TransitionConstant* t = b.New<TransitionConstant>();
  PointerArray(b, t->m_ConditionCount, t->m_Conditions, d.conditions,
               [&](const ConditionDesc& c) { return WriteCondition(b, c); });
  t->m_Destination = d.destination;
  t->m_Duration = d.duration;
  t->m_ExitTime = d.exitTime;
  t->m_UsesExitTime = d.usesExitTime;
  t->m_Offset = d.offset;
  t->m_FixedDuration = d.fixedDuration;
  t->m_AllowSelf = d.allowSelf;
  t->m_InterruptionSource = d.interruptionSource;
  t->m_OrderedInterruption = d.orderedInterruption;
  return t;
}
}  // namespace

ControllerConstant* WriteController(BlobBuilder& b, const ControllerDesc& d) {
  ControllerConstant* c = b.New<ControllerConstant>();
  PointerArray(b, c->m_LayerCount, c->m_LayerArray, d.layers, [&](const LayerDesc& l) {
    LayerConstant* layer = b.New<LayerConstant>();
    layer->m_StateMachineIndex = l.stateMachine;
    layer->m_MotionSetIndex = l.motionSet;
    // The description offers no mask, so each layer affects the full body.
    layer->m_BodyMask = FullMusclePoseMask();
    layer->m_BlendingMode = l.blendingMode;
    layer->m_DefaultWeight = l.weight;
    layer->m_IKPass = l.ikPass;
    layer->m_AffectsTiming = l.affectsTiming;
    return layer;
  });
  PointerArray(b, c->m_StateMachineCount, c->m_StateMachineArray, d.stateMachines, [&](const StateMachineDesc& m) {
    StateMachineConstant* sm = b.New<StateMachineConstant>();
    PointerArray(b, sm->m_StateCount, sm->m_States, m.states, [&](const StateDesc& st) {
      StateConstant* state = b.New<StateConstant>();
      PointerArray(b, state->m_TransitionCount, state->m_Transitions, st.transitions,
                   [&](const TransitionDesc& t) { return WriteTransition(b, t); });
      // One slot per motion set, with -1 for a set that has no tree. Three sets and two trees give
      // 0, 1, -1. Trees beyond the number of sets are still written below, but no slot refers to
      // them.
      std::vector<int32_t> treeIndex(m.motionSetCount, -1);
      for (size_t k = 0; k < st.blendTrees.size() && k < treeIndex.size(); ++k) treeIndex[k] = int32_t(k);
      state->m_MotionSetTreeCount = m.motionSetCount;
      state->m_MotionSetTreeIndex = b.Array(treeIndex);
      PointerArray(b, state->m_BlendTreeCount, state->m_BlendTrees, st.blendTrees,
                   [&](const std::vector<BlendNodeDesc>& tree) { return WriteBlendTree(b, tree); });
      // The three hashes share one value, so a test can look a state up by name, path or full path
      // with the same number.
      state->m_NameHash = state->m_PathHash = state->m_FullPathHash = st.nameHash;
      state->m_Speed = st.speed;
      return state;
    });
    PointerArray(b, sm->m_AnyStateTransitionCount, sm->m_AnyStateTransitions, m.anyStateTransitions,
                 [&](const TransitionDesc& t) { return WriteTransition(b, t); });
    PointerArray(b, sm->m_EntryExitNodeCount, sm->m_EntryExitNodes, m.entryExitNodes, [&](const EntryExitNodeDesc& n) {
      EntryExitNodeConstant* node = b.New<EntryExitNodeConstant>();
      node->m_IsEntry = n.isEntry;
      node->m_StateMachineHash = n.stateMachineHash;
      PointerArray(b, node->m_TransitionCount, node->m_Transitions, n.transitions,
                   [&](const std::pair<uint32_t, std::vector<ConditionDesc>>& t) {
                     EntryExitTransitionConstant* e = b.New<EntryExitTransitionConstant>();
                     // The pair holds the destination first and the conditions second; several
                     // conditions share the one destination.
                     e->m_Destination = t.first;
                     PointerArray(b, e->m_ConditionCount, e->m_Conditions, t.second,
                                  [&](const ConditionDesc& cd) { return WriteCondition(b, cd); });
                     return e;
                   });
      return node;
    });
    sm->m_DefaultState = m.defaultState;
    sm->m_MotionSetCount = m.motionSetCount;
    return sm;
  });
  // The parameter layout: index i within its kind.
  ValueArrayConstant* layout = b.New<ValueArrayConstant>();
  layout->m_Count = uint32_t(d.parameters.size());
  ValueConstant* entries = d.parameters.empty() ? nullptr : b.New<ValueConstant>(d.parameters.size());
  uint32_t bools = 0, ints = 0, floats = 0;
  for (size_t i = 0; i < d.parameters.size(); ++i) {
    const ParameterDesc& p = d.parameters[i];
    // Each kind counts on its own, and a type that is neither int nor float counts as bool. Float,
    // bool, float therefore get the indices 0, 0 and 1.
    uint32_t& counter = p.type == kIntType ? ints : (p.type == kFloatType ? floats : bools);
    entries[i] = ValueConstant{p.id, 0, p.type, counter++};
  }
  layout->m_ValueArray = entries;
  c->m_ValueLayout = layout;
  ValueArray* values = b.New<ValueArray>();
  values->m_BoolCount = bools, values->m_IntCount = ints, values->m_FloatCount = floats;
  uint8_t* boolValues = bools ? b.New<uint8_t>(bools) : nullptr;
  int32_t* intValues = ints ? b.New<int32_t>(ints) : nullptr;
  float* floatValues = floats ? b.New<float>(floats) : nullptr;
  // A second pass is needed because the value arrays can be sized only once the first has counted
  // each kind. The values land at the indices it assigned.
  for (size_t i = 0; i < d.parameters.size(); ++i) {
    const ParameterDesc& p = d.parameters[i];
    const uint32_t at = entries[i].m_Index;
    if (p.type == kIntType)
      intValues[at] = int32_t(p.value);
    else if (p.type == kFloatType)
      floatValues[at] = p.value;
    else
      boolValues[at] = p.value != 0.0f;
  }
  values->m_BoolValues = boolValues;
  values->m_IntValues = intValues;
  values->m_FloatValues = floatValues;
  c->m_DefaultValues = values;
  return c;
}

// --- Parameters ----------------------------------------------------------------------------------

namespace {
// One allocator, built on first use, serves all Parameters objects, so the destructor returns
// memory to the allocator it came from.
memory::KinevraAllocator& FixtureAllocator() {
  static memory::KinevraAllocator a;
  return a;
}
}  // namespace

// Each entry is a float, so entry i of the layout is also index i in m_FloatValues. The layout
// must exist first, since the value array is created from it. An empty list runs neither loop.
Parameters::Parameters(const std::vector<std::pair<uint32_t, float>>& v) {
  layout = CreateValueArrayConstant(kFloatType, uint32_t(v.size()), FixtureAllocator());
  for (size_t i = 0; i < v.size(); ++i) layout->m_ValueArray[i].m_ID = v[i].first;
  values = CreateValueArray(layout, FixtureAllocator());
  for (size_t i = 0; i < v.size(); ++i) values->m_FloatValues[i] = v[i].second;
}

Parameters::~Parameters() {
  // The values go before the layout they were created from.
  DestroyValueArray(values, FixtureAllocator());
  DestroyValueArrayConstant(layout, FixtureAllocator());
}

}  // namespace kinevra::fixtures
