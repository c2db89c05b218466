/*
 * Holds the fixed name lists of the animation runtime and maps between names, indices and CRC-32
 * ids. Two tables are derived from the lists on first use: the runtime names paired with their
 * hashes, and the generic curve names, composed from bone, muscle and finger parts. The order of
 * the lists and of the composing loops defines the indices that callers store, so reordering
 * either changes what a stored index refers to. Lookups by index check the range and answer with
 * an empty string or 0, while searches by hash or id answer -1.
 */
#include "Runtime/Animation/Kinevra/AnimationNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Hash/CRC32.h"

namespace kinevra {

// CRC-32 over the bytes without the terminator, so case, spaces and dots count. Null and empty
// text give 0, which lets 0 stand for "no name".
uint32_t StringToHash(const char* name) {
  if (!name || !*name) return 0;
  return CRC32End(CRC32Update(CRC32Begin(), name, std::strlen(name)));
}

namespace {

// The position in this list is the index AnimationNameId takes, so a new name belongs at the end,
// with kAnimationNameCount raised to match. A name with a dot, such as "LeftFoot.WeightT", is
// hashed as one string.
const char* const kRuntimeNames[kAnimationNameCount] = {"T",
                                                        "Q",
                                                        "S",
                                                        "A",
                                                        "B",
                                                        "C",
                                                        "D",
                                                        "E",
                                                        "X",
                                                        "Y",
                                                        "Z",
                                                        "W",
                                                        "Result",
                                                        "Min",
                                                        "Max",
                                                        "Value",
                                                        "MinMin",
                                                        "MinMax",
                                                        "MaxMin",
                                                        "MaxMax",
                                                        "In",
                                                        "Out",
                                                        "RangeA",
                                                        "RangeB",
                                                        "RangeC",
                                                        "RangeD",
                                                        "RangeE",
                                                        "WeightA",
                                                        "WeightB",
                                                        "WeightC",
                                                        "WeightD",
                                                        "WeightE",
                                                        "OutA",
                                                        "OutB",
                                                        "OutC",
                                                        "OutD",
                                                        "OutE",
                                                        "Num",
                                                        "Den",
                                                        "Rem",
                                                        "DampTime",
                                                        "DeltaTime",
                                                        "PreviousValue",
                                                        "GravityWeight",
                                                        "SrcRefX",
                                                        "DstRefX",
                                                        "SrcPivotX",
                                                        "DstPivotX",
                                                        "RefWeight",
                                                        "PivotWeight",
                                                        "XI",
                                                        "XO",
                                                        "Condition",
                                                        "StateTime",
                                                        "StateSpeed",
                                                        "StateExitTime",
                                                        "DoTransition",
                                                        "NextStateStartTime",
                                                        "TransitionDuration",
                                                        "TransitionOffset",
                                                        "TransitionStartTime",
                                                        "StateMachineWeight",
                                                        "TransitionTime",
                                                        "BlendWeight",
                                                        "StateWeight",
                                                        "StabilizeFeet",
                                                        "RootX",
                                                        "LeftFoot.WeightT",
                                                        "LeftFoot.WeightR",
                                                        "RightFoot.WeightT",
                                                        "RightFoot.WeightR",
                                                        "ComputeSource",
                                                        "LookAt",
                                                        "LeftFootX",
                                                        "RightFootX",
                                                        "LeftFootSpeedT",
                                                        "LeftFootSpeedQ",
                                                        "RightFootSpeedT",
                                                        "RightFootSpeedQ",
                                                        "LeftFootStableT",
                                                        "LeftFootStableQ",
                                                        "RightFootStableT",
                                                        "RightFootStableQ",
                                                        "RootSpeedT",
                                                        "RootSpeedQ",
                                                        "RootStableT",
                                                        "RootStableQ",
                                                        "LeftFootProjX",
                                                        "RightFootProjX",
                                                        "PlantFeet",
                                                        "LeftFootSafeX",
                                                        "RightFootSafeX",
                                                        "PositionX",
                                                        "PositionY",
                                                        "PositionZ",
                                                        "QuaternionX",
                                                        "QuaternionY",
                                                        "QuaternionZ",
                                                        "QuaternionW",
                                                        "ScaleX",
                                                        "ScaleY",
                                                        "ScaleZ",
                                                        "DynamicCurve"};

// These parts are joined into curve names here and reached from the display tables through
// PhalanxName, so changing a spelling changes curve hashes, and bindings stored with the old hash
// no longer match.
const char* const kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalanxNames[3] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerMotionNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
// Indexed by body bone, 0 "Hips" to 23 "Jaw". The two index lists further down point into this
// order, and the names also become prefixes of curve names.
const char* const kBoneNames[kHumanBoneCount] = {
    "Hips",          "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot",
    "RightFoot",     "Spine",        "Chest",         "Neck",         "Head",          "LeftShoulder",
    "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand",
    "RightHand",     "LeftToes",     "RightToes",     "LeftEye",      "RightEye",      "Jaw"};
// Indexed by body muscle, 52 names. They serve unchanged as generic curve names, so their text is
// part of the hash as well as of the display.
const char* const kMuscleNames[kMuscleCount] = {"Spine Front-Back",
                                                "Spine Left-Right",
                                                "Spine Twist Left-Right",
                                                "Chest Front-Back",
                                                "Chest Left-Right",
                                                "Chest Twist Left-Right",
                                                "Neck Nod Down-Up",
                                                "Neck Tilt Left-Right",
                                                "Neck Turn Left-Right",
                                                "Head Nod Down-Up",
                                                "Head Tilt Left-Right",
                                                "Head Turn Left-Right",
                                                "Left Eye Down-Up",
                                                "Left Eye In-Out",
                                                "Right Eye Down-Up",
                                                "Right Eye In-Out",
                                                "Jaw Close",
                                                "Jaw Left-Right",
                                                "Left Upper Leg Front-Back",
                                                "Left Upper Leg In-Out",
                                                "Left Upper Leg Twist In-Out",
                                                "Left Lower Leg Stretch",
                                                "Left Lower Leg Twist In-Out",
                                                "Left Foot Up-Down",
                                                "Left Foot Twist In-Out",
                                                "Left Toes Up-Down",
                                                "Right Upper Leg Front-Back",
                                                "Right Upper Leg In-Out",
                                                "Right Upper Leg Twist In-Out",
                                                "Right Lower Leg Stretch",
                                                "Right Lower Leg Twist In-Out",
                                                "Right Foot Up-Down",
                                                "Right Foot Twist In-Out",
                                                "Right Toes Up-Down",
                                                "Left Shoulder Down-Up",
                                                "Left Shoulder Front-Back",
                                                "Left Arm Down-Up",
                                                "Left Arm Front-Back",
                                                "Left Arm Twist In-Out",
                                                "Left Forearm Stretch",
                                                "Left Forearm Twist In-Out",
                                                "Left Hand Down-Up",
                                                "Left Hand In-Out",
                                                "Right Shoulder Down-Up",
                                                "Right Shoulder Front-Back",
                                                "Right Arm Down-Up",
                                                "Right Arm Front-Back",
                                                "Right Arm Twist In-Out",
                                                "Right Forearm Stretch",
                                                "Right Forearm Twist In-Out",
                                                "Right Hand Down-Up",
                                                "Right Hand In-Out"};
// Goal bones and translation-DoF bones, as indices of the bone list.
const int kGoalBones[4] = {5, 6, 17, 18};
// Spine, Chest, Neck, both upper legs and both shoulders, in that order; the order fixes which
// curve index each bone's three axes receive.
const int kTDoFBones[7] = {7, 8, 9, 1, 2, 11, 12};

// Keeps the curve index beside the hash, because sorting by hash separates a pair from its
// original position.
struct CurvePair {
  uint32_t index;
  uint32_t hash;
};

// names is in curve index order, pairs in hash order. Both have a fixed size, so no allocation is
// needed and pointers to the names stay valid.
struct CurveNames {
  char names[kGenericCurveCount][128];
  CurvePair pairs[kGenericCurveCount];
};

// A function-local static, made on the first call. It starts zeroed, so a name that has not been
// filled in reads as an empty string.
CurveNames& Curves() {
  static CurveNames names{};
  return names;
}

// Joins up to four parts; unused ones default to an empty string. Text beyond 127 characters would
// be cut, and the hash is taken from the stored text.
void SetName(int i, const char* a, const char* b = "", const char* c = "", const char* d = "") {
  std::snprintf(Curves().names[i], 128, "%s%s%s%s", a, b, c, d);
}

// Composes the names block by block with one running index, then hashes them. The blocks hold 14
// root, 28 goal, 52 muscle, 40 finger and 21 translation names, 155 in total, and
// kGenericCurveCount must have room for that many. Adding to one block shifts the indices of those
// after it.
void FillCurveNames() {
  // Entries 0 to 2 are the translation axes and 3 to 6 the quaternion ones, so a single k picks
  // both the letter and the suffix: k = 2 gives "T.z", k = 6 gives "Q.w".
  const char* const axes[7] = {".x", ".y", ".z", ".x", ".y", ".z", ".w"};
  int i = 0;
  // Indices 0 to 13, from "MotionT.x" to "RootQ.w".
  for (const char* base : {"Motion", "Root"})
    for (int k = 0; k < 7; ++k) SetName(i++, base, k < 3 ? "T" : "Q", axes[k]);
  // Indices 14 to 41, seven per goal: "LeftFootT.x" is 14 and "RightHandT.x" is 14 + 3 x 7 = 35.
  for (int g : kGoalBones)
    for (int k = 0; k < 7; ++k) SetName(i++, kBoneNames[g], k < 3 ? "T" : "Q", axes[k]);
  // Indices 42 to 93, so body muscle m is curve 42 + m.
  for (const char* m : kMuscleNames) SetName(i++, m);
  // Indices 94 to 133, 20 per hand. "RightHand.Index.Spread" is 94 + 20 + 4 + 1 = 119. The dotted
  // form differs from the display name "Right Index Spread", so the two do not hash alike.
  for (const char* hand : {"LeftHand.", "RightHand."})
    for (const char* f : kFingerNames)
      for (const char* motion : kFingerMotionNames) SetName(i++, hand, f, ".", motion);
  // Indices 134 to 154, from "SpineTDOF.x" to "RightShoulderTDOF.z".
  for (int b : kTDoFBones)
    for (int k = 0; k < 3; ++k) SetName(i++, kBoneNames[b], "TDOF", axes[k]);
  CurveNames& c = Curves();
  // Has to run after the loops above, since it hashes the finished names. The pair records k
  // before the sort moves it.
  for (int k = 0; k < kGenericCurveCount; ++k) c.pairs[k] = CurvePair{uint32_t(k), StringToHash(c.names[k])};
  std::sort(c.pairs, c.pairs + kGenericCurveCount,
            [](const CurvePair& a, const CurvePair& b) { return a.hash < b.hash; });
}

// Guards FillCurveNames. Code called from there must not go back through BuildGenericCurveNames,
// because entering call_once again on the same flag from inside it does not return.
std::once_flag g_CurveNamesOnce;

}  // namespace

// The table is built by the constructor of a local static, which the language runs once even when
// threads race for the first call. The entries point at the string literals above, so both stay
// valid until the program ends.
const AnimationNameEntry* GetAnimationNameTable() {
  static const struct Table {
    AnimationNameEntry entries[kAnimationNameCount];
    Table() {
      for (uint32_t i = 0; i < kAnimationNameCount; ++i)
        entries[i] = {StringToHash(kRuntimeNames[i]), kRuntimeNames[i]};
    }
  } table;
  return table.entries;
}

// An index past the end gives 0, the same id as an empty name.
uint32_t AnimationNameId(uint32_t index) { return index < kAnimationNameCount ? GetAnimationNameTable()[index].id : 0; }

// Threads arriving during the first fill wait for it to finish, so the lookups below can read the
// tables without a lock. Calling it early merely moves the cost of the fill.
void BuildGenericCurveNames() { std::call_once(g_CurveNamesOnce, &FillCurveNames); }

// Fills the names on demand. An index out of range, negative included, gives an empty string and
// not null, so the result can be passed straight to string functions.
const char* GenericCurveName(int index) {
  BuildGenericCurveNames();
  return index >= 0 && index < kGenericCurveCount ? Curves().names[index] : "";
}

// Turns the hash of an attribute into the curve index that the binding cache stores in its place;
// -1 tells the caller that the name is not a generic curve.
int32_t GenericCurveIdForHash(uint32_t hash) {
  BuildGenericCurveNames();
  // The pairs are in hash order, so the result is the index stored in the pair and not its
  // position in the array.
  for (const CurvePair& p : Curves().pairs)
    if (p.hash == hash) return int32_t(p.index);
  return -1;
}

const char* PhalanxName(int index) { return index >= 0 && index < 3 ? kPhalanxNames[index] : ""; }
// Covers the 24 body bones alone; index 24 gives an empty string here, whereas the display table
// of the humanoid names goes on with the fingers.
const char* HumanBoneName(int index) { return index >= 0 && index < kHumanBoneCount ? kBoneNames[index] : ""; }
const char* MuscleName(int index) { return index >= 0 && index < kMuscleCount ? kMuscleNames[index] : ""; }

// Returns the position of the first node with this id, or -1 when there is no skeleton or no
// match. The search is linear, so callers with many lookups do better to keep the index.
int32_t FindSkeletonNodeById(const SkeletonConstant* s, uint32_t id) {
  if (!s) return -1;
  // Bounded by both counts: with 10 nodes but 8 ids the search stops after 8, so it does not read
  // past the ids, and an index returned is a valid node index too.
  for (uint32_t i = 0; i < s->m_NodeCount && i < s->m_NodeIdCount; ++i)
    if (s->m_NodeIds[i] == id) return int32_t(i);
  return -1;
}

}  // namespace kinevra
