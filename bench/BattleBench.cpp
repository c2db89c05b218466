// The battle's data: a levelled unit definition built from the catalogue and given back to the
// pool against a plain struct copy of the same fields; the battlefield grid's cell of 10,000
// unit positions against an inline floor loop over the same positions; the units' target choice
// of a battle of 500 units a side over 600 frames against the same choice over the grid's
// columns; a match-state record with a 500-unit snapshot against a bare Base64 decode; and the
// authority's report tick with 1,000 queued serials against the same text written by
// nlohmann-json.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Battle/BattlefieldGrid.h"
#include "Game/Flow/SimpleJson.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Content/GameContent.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
constexpr int kUnits = 10000;

// A header line and one record of seventeen columns. The empty place between 1.5 and Arrow is the
// link column, which this unit leaves unset.
const char* const kUnitTable =
    "name,id,placement,bonusC,bonusD,bonusB,hitPoints,targetClass,armor,moveSpeed,attackA,attackB,reach,attackRate,"
    "link,projectile,effects\n"
    "King,1001,1,0,0,0,600,3,4,0,20,10,4,1.5,,Arrow,101|1|-1|20";
// The id is followed by six pairs of a mode and a factor. For unit 1001 the hit points have the
// factor 40: at level 3, 600 becomes 680, which is 600 + 2 * 40 and the value main checks before
// any timing.
const char* const kScalingTable =
    "id,hpMode,hpFactor,attackAMode,attackAFactor,attackBMode,attackBFactor,rateMode,rateFactor,reachMode,reachFactor,"
    "armorMode,armorFactor\n"
    "1001,1,40,1,2,1,1,0,0,0,0,2,1.02";

void BM_BuildDefinitionRelease(benchmark::State& state) {
  for (auto _ : state) {
    // Each pass gives its copy back to the pool, so the building and the release are timed
    // together. The copy is not touched after Release, when the pool owns it again.
    Game::UnitDefinition* copy = Game::LevelScaling::BuildDefinition(1001, 3);
    benchmark::DoNotOptimize(copy->hitPoints);
    Game::UnitDefinitionPool::Release(copy);
  }
}

// The peer: the same seventeen fields as a plain struct, copied.
struct PlainDefinition {
  const void* name;
  int32_t id, placement, bonusC, bonusD, bonusB, hitPoints, targetClass, armor;
  float moveSpeed;
  int32_t attackA, attackB;
  float reach, attackRate;
  const void* link;
  const void* projectile;
  const void* effects;
};
void BM_PlainStructCopy(benchmark::State& state) {
  PlainDefinition base{nullptr, 1001, 1, 0, 0, 0, 600, 3, 4, 0.0f, 20, 10, 4.0f, 1.5f, nullptr, nullptr, nullptr};
  PlainDefinition copy{};
  for (auto _ : state) {
    // Passing the address makes the compiler assume that base may change, and ClobberMemory makes
    // it finish the writes to copy. Without the two the copy could be moved out of the loop or
    // dropped.
    benchmark::DoNotOptimize(&base);
    copy = base;
    benchmark::DoNotOptimize(copy.hitPoints);
    benchmark::ClobberMemory();
  }
}

const std::vector<float>& Positions() {
  // x and y alternate, so unit i has its place at 2 * i and 2 * i + 1. Built once, so both grid
  // benchmarks read the same numbers.
  static const std::vector<float> positions = [] {
    std::vector<float> out;
    out.reserve(2 * kUnits);
    uint32_t seed = 12345;
    for (int i = 0; i < 2 * kUnits; ++i) {
      // Unsigned arithmetic wraps around, which the generator relies on. The upper 24 bits divided
      // by 2^24 give a fraction from 0 up to but not including 1: a seed of 0x80000000 gives 0.5
      // and the coordinate 0.
      seed = seed * 1664525u + 1013904223u;
      out.push_back(float(seed >> 8) / float(1 << 24) * 20.0f - 10.0f);
    }
    return out;
  }();
  return positions;
}

void BM_PositionToCell10000(benchmark::State& state) {
  const std::vector<float>& p = Positions();
  for (auto _ : state) {
    int32_t sum = 0;
    for (int i = 0; i < kUnits; ++i) {
      int32_t column = 0, row = 0;
      Game::BattlefieldGrid::PositionToCell(p[size_t(2 * i)], p[size_t(2 * i + 1)], column, row);
      sum += column + row;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}

void BM_InlineFloorLoop10000(benchmark::State& state) {
  const std::vector<float>& p = Positions();
  for (auto _ : state) {
    int32_t sum = 0;
    for (int i = 0; i < kUnits; ++i) {
      // Cells are 0.36 units wide and x = 0 begins column 26. Floor is needed because a plain cast
      // rounds toward zero: x = -0.1 belongs to column 25, but the cast would give 26. Positions
      // reach past the grid, so x = -10 gives -2 and is clamped to 0, and values just below 10
      // give 53 and become 51.
      const int32_t column = std::clamp(int32_t(std::floor(p[size_t(2 * i)] / 0.36f)) + 26, 0, 51);
      const int32_t row = std::clamp(int32_t(std::floor(p[size_t(2 * i + 1)] / 0.36f)) + 12, 0, 23);
      sum += column + row;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}

// --- the target choice of 500 units a side over 600 frames ---------------------------------------

constexpr int kSide = 500;
constexpr int kFrames = 600;

// Both sides' units at reproducible places, each drifting toward the other side every frame.
struct Field {
  System::Collections::Generic::List<Game::BattleUnit*>* left = nullptr;
  System::Collections::Generic::List<Game::BattleUnit*>* right = nullptr;
};
Field& TheField() {
  static Field field = [] {
    Field f;
    f.left = RuntimeApi::New<System::Collections::Generic::List<Game::BattleUnit*>>();
    f.right = RuntimeApi::New<System::Collections::Generic::List<Game::BattleUnit*>>();
    uint32_t seed = 777;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24);
    };
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < kSide; ++i) {
        auto* unit = RuntimeApi::New<Game::BattleUnit>();
        unit->alive = true;
        unit->predictedHp = 20.0f;
        // The left side starts with x from -8 to -2 and the right side from 2 to 8, both with y
        // from -4 to 4. No start x is 0, which PlaceFrame depends on.
        unit->x = side == 0 ? -8.0f + 6.0f * next() : 2.0f + 6.0f * next();
        unit->y = -4.0f + 8.0f * next();
        (side == 0 ? f.left : f.right)->Add(unit);
      }
    for (int i = 0; i < kSide; ++i) {
      // Each unit refers to the whole opposing list, the same list that the column index is built
      // from, so both searches see the same enemies.
      f.left->get_Item(i)->enemyUnits = f.right;
      f.right->get_Item(i)->enemyUnits = f.left;
    }
    return f;
  }();
  return field;
}

// The places of one frame: frame f moves every unit 0.005 units a frame toward the middle.
void PlaceFrame(Field& f, int frame) {
  // The shift is taken from the start, not from the frame before, so frames can be placed in any
  // order and repeated. At frame 599 it is 2.995 units, enough for units that started near the
  // middle to cross it.
  const float step = 0.005f * float(frame);
  for (int i = 0; i < kSide; ++i) {
    Game::BattleUnit* l = f.left->get_Item(i);
    Game::BattleUnit* r = f.right->get_Item(i);
    // A height of 0 means the start is not stored yet. The first call saves x before moving the
    // unit; later calls find the saved value and leave it.
    l->height = l->height == 0.0f ? l->x : l->height;  // the start x, kept in the unused lift
    r->height = r->height == 0.0f ? r->x : r->height;
    l->x = l->height + step;
    r->x = r->height - step;
  }
}

// The peer: the enemies bucketed by the grid's columns, searched outward from the unit's column
// until no nearer column can hold a lighter weight; ties go to the later list entry, as the
// backward scan has it.
struct ColumnIndex {
  // One bucket for each grid column, holding positions in the enemy list rather than pointers,
  // because the tie rule compares positions.
  std::vector<std::vector<int>> columns = std::vector<std::vector<int>>(size_t(Game::BattlefieldGrid::kColumns));
  void Build(System::Collections::Generic::List<Game::BattleUnit*>* units) {
    for (auto& c : columns) c.clear();
    for (int i = 0; i < units->get_Count(); ++i) {
      int32_t column = 0, row = 0;
      Game::BattlefieldGrid::PositionToCell(units->get_Item(i)->x, units->get_Item(i)->y, column, row);
      columns[size_t(column)].push_back(i);
    }
  }
  int Choose(const Game::BattleUnit* self, System::Collections::Generic::List<Game::BattleUnit*>* units) const {
    int32_t home = 0, row = 0;
    Game::BattlefieldGrid::PositionToCell(self->x, self->y, home, row);
    int best = -1;
    float bestWeight = 0.0f;
    const float cell = Game::BattlefieldGrid::kCellSize;
    for (int ring = 0; ring < Game::BattlefieldGrid::kColumns; ++ring) {
      // An enemy ring columns away is at least ring - 1 whole cells away in x, since both units
      // may stand at the near edges of their cells. With cells of 0.36, ring 5 starts at 1.44
      // units and a weight of 2.0736; a best weight of 2 ends the search there. An equal weight
      // does not end it, because a later list entry could still win the tie. Rings 0 and 1 have no
      // such gap and are not tested.
      if (best >= 0 && ring > 1) {
        const float gap = float(ring - 1) * cell;
        if (gap * gap > bestWeight) break;
      }
      for (int c : {home - ring, home + ring}) {
        if (c < 0 || c >= Game::BattlefieldGrid::kColumns || (ring == 0 && c != home)) continue;
        for (int i : columns[size_t(c)]) {
          const Game::BattleUnit* e = units->get_Item(i);
          if (!e->alive || e->predictedHp <= 0.0f) continue;
          const float dx = e->x - self->x, dy = e->y - self->y;
          // Distance in y counts eight times as much: an enemy 2 units away in x weighs 4, one 1
          // unit away in y weighs 8, so the first is chosen.
          const float w = dx * dx + 8.0f * (dy * dy);
          // The buckets are not visited in list order, so ties are settled by position: of entries
          // 7 and 12 with the same weight, 12 wins whichever comes first.
          if (best < 0 || w < bestWeight || (w == bestWeight && i > best)) {
            best = i;
            bestWeight = w;
          }
        }
        if (ring == 0) break;
      }
    }
    // Still -1 when no enemy qualifies, the value PositionOf gives for a unit that is not in the
    // list.
    return best;
  }
};

void ReportFrames(benchmark::State& state, double worst) {
  // One pass makes 600 * 2 * 500 = 600,000 choices. The worst frame is given in milliseconds next
  // to the 16.67 ms a frame has at 60 frames a second.
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * 2 * kSide);
  state.counters["worst_frame_ms"] = worst * 1e3;
  state.counters["budget_ms"] = 1000.0 / 60.0;
}

void BM_TargetChoice500x500(benchmark::State& state) {
  Field& f = TheField();
  double worst = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < kFrames; ++frame) {
      PlaceFrame(f, frame);
      // The clock starts after the units are placed, so the worst frame holds just the choices.
      // The benchmark's own time still includes the placing, in this benchmark and its peer alike.
      const auto start = std::chrono::steady_clock::now();
      for (auto* side : {f.left, f.right})
        for (int i = 0; i < kSide; ++i) benchmark::DoNotOptimize(side->get_Item(i)->ChooseTarget());
      worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  ReportFrames(state, worst);
}

void BM_GridColumnChoice500x500(benchmark::State& state) {
  Field& f = TheField();
  ColumnIndex leftIndex, rightIndex;
  double worst = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < kFrames; ++frame) {
      PlaceFrame(f, frame);
      const auto start = std::chrono::steady_clock::now();
      leftIndex.Build(f.left);
      rightIndex.Build(f.right);
      for (int i = 0; i < kSide; ++i) {
        benchmark::DoNotOptimize(rightIndex.Choose(f.left->get_Item(i), f.right));
        benchmark::DoNotOptimize(leftIndex.Choose(f.right->get_Item(i), f.left));
      }
      worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  ReportFrames(state, worst);
}

// The list position of the unit by identity (the list's own search compares engine objects).
int PositionOf(System::Collections::Generic::List<Game::BattleUnit*>* units, const Game::BattleUnit* unit) {
  for (int i = 0; i < units->get_Count(); ++i)
    if (units->get_Item(i) == unit) return i;
  return -1;
}

// Both searches pick the same unit for every unit of a few frames.
bool SameChoices() {
  Field& f = TheField();
  ColumnIndex leftIndex, rightIndex;
  // The first, a middle and the last frame cover sides that stand apart and sides that have begun
  // to mix.
  for (int frame : {0, 300, 599}) {
    PlaceFrame(f, frame);
    leftIndex.Build(f.left);
    rightIndex.Build(f.right);
    for (int i = 0; i < kSide; ++i) {
      if (PositionOf(f.right, f.left->get_Item(i)->ChooseTarget()) != rightIndex.Choose(f.left->get_Item(i), f.right))
        return false;
      if (PositionOf(f.left, f.right->get_Item(i)->ChooseTarget()) != leftIndex.Choose(f.right->get_Item(i), f.left))
        return false;
    }
  }
  return true;
}

// --- a match-state record with a 500-unit snapshot -----------------------------------------------

const std::string& SnapshotRecord() {
  static const std::string text = [] {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 500; ++i) {
      // The first argument runs from 1 to 500 while the slot goes round 1, 2, 3, 4. Each packed
      // value is written low byte first, 2,000 bytes in all.
      const uint32_t packed = uint32_t(Game::MatchUnitEntry::Pack(i + 1, 1001, Game::BattleSlot(1 + i % 4)));
      for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(packed >> (8 * b)));
    }
    std::string base64;
    for (size_t i = 0; i < bytes.size(); i += 3) {
      // Three bytes make four characters. 2,000 bytes are 666 full groups and two bytes over, so
      // the last group has three characters and one '=': 2,668 characters in all.
      const uint32_t n = (uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0u) |
                         (i + 2 < bytes.size() ? bytes[i + 2] : 0u);
      base64 += kDigits[(n >> 18) & 63];
      base64 += kDigits[(n >> 12) & 63];
      base64 += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
      base64 += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return std::string("{\"") + game_content::match_record::kClock + "\":12.5,\"" + game_content::match_record::kUnits +
           "\":\"" + base64 + "\"}";
  }();
  return text;
}

void BM_SnapshotRecord500(benchmark::State& state) {
  using JsonMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
  ManagedString* text = MakeManagedString(SnapshotRecord().c_str());
  Game::BattleSync* sync = Game::BattleSync::GetInstance();
  for (auto _ : state) {
    // The parsing of the JSON text is timed too, as it is part of taking in a record; the peer
    // starts from the bare Base64 text.
    sync->ApplyMatchState(ManagedCast<JsonMap>(Game::SimpleJson::Deserialize(text)));
    benchmark::DoNotOptimize(sync->snapshotUnits->get_Count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}

// The peer: the same Base64 text decoded by a plain table loop and copied into int32 values.
void BM_PlainBase64Memcpy500(benchmark::State& state) {
  const std::string& record = SnapshotRecord();
  // Skips the colon and the opening quote; the length then leaves out the closing quote and brace.
  // Base64 has no colon, so the last one is the separator of the units key.
  const size_t from = record.rfind(':') + 2;
  const std::string base64 = record.substr(from, record.size() - from - 2);
  int8_t table[256];
  std::fill(std::begin(table), std::end(table), int8_t(-1));
  for (int i = 0; i < 64; ++i)
    table[uint8_t("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i])] = int8_t(i);
  std::vector<uint8_t> bytes;
  std::vector<int32_t> values(500);
  for (auto _ : state) {
    bytes.clear();
    for (size_t i = 0; i + 3 < base64.size(); i += 4) {
      // Four characters of 6 bits form 24 bits: AQID has the values 0, 16, 8 and 3, which give
      // 0x010203 and the bytes 1, 2, 3. The '=' is tested before the lookup, since its table entry
      // of -1 would spoil the other bits.
      const uint32_t n = (uint32_t(table[uint8_t(base64[i])]) << 18) | (uint32_t(table[uint8_t(base64[i + 1])]) << 12) |
                         (base64[i + 2] == '=' ? 0u : uint32_t(table[uint8_t(base64[i + 2])]) << 6) |
                         (base64[i + 3] == '=' ? 0u : uint32_t(table[uint8_t(base64[i + 3])]));
      bytes.push_back(uint8_t(n >> 16));
      if (base64[i + 2] != '=') bytes.push_back(uint8_t(n >> 8));
      if (base64[i + 3] != '=') bytes.push_back(uint8_t(n));
    }
    std::memcpy(values.data(), bytes.data(), std::min(bytes.size(), values.size() * 4));
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}

// --- the authority's 601 tick with 1,000 queued serials ------------------------------------------

constexpr int kQueued = 1000;

// The text the report becomes on the wire: the entry's record under the envelope's type and
// data, written by the game's JSON writer as the match client writes every envelope.
std::string g_SentText;

Game::OnlineBattleBridge* TickingBridge() {
  static Game::OnlineBattleBridge* bridge = [] {
    auto* object = RuntimeApi::New<VeltoEngine::GameObject>(MakeManagedString("Battle"));
    Game::BattleController* controller = object->AddComponentGeneric<Game::BattleController>();
    controller->running = true;
    Game::OnlineBattleBridge* b = object->AddComponentGeneric<Game::OnlineBattleBridge>();
    // Receives the bridge's reports in this process in place of a network client. It builds the
    // envelope each time, and stores text only for reports under the units key.
    Game::BattleOnline::matchReport = System::MakeCallableDelegate<Game::MatchReport>([](ManagedString* key,
                                                                                         ManagedObject* value) {
      using JsonMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
      auto* data = RuntimeApi::New<JsonMap>();
      data->set_Item(MakeManagedString(game_content::keys::kSerialList), value);
      auto* envelope = RuntimeApi::New<JsonMap>();
      int32_t type = game_content::match_client_messages::kReportRemovedUnits;
      envelope->set_Item(MakeManagedString(game_content::envelope::kType), RuntimeApi::Box(ClassOf<int32_t>(), &type));
      envelope->set_Item(MakeManagedString(game_content::envelope::kData), data);
      if (ManagedStrings::EqualsUTF8(key, game_content::match_record::kUnits))
        g_SentText = RuntimeApi::StringToUTF8(Game::SimpleJson::Serialize(envelope));
    });
    return b;
  }();
  return bridge;
}

void FillQueue(Game::OnlineBattleBridge* bridge) {
  // Cleared first, so repeated calls leave exactly 1,000 serials: 40, 43 and so on up to 3037. The
  // peer uses the same formula.
  bridge->removalQueue->Clear();
  for (int i = 0; i < kQueued; ++i) bridge->removalQueue->Add(40 + 3 * i);
}

void BM_ReportTick1000Serials(benchmark::State& state) {
  Game::OnlineBattleBridge* bridge = TickingBridge();
  FillQueue(bridge);
  for (auto _ : state) {
    // Just past one report interval: every step sends the queue (the queue stays until a
    // record arrives without its serials).
    bridge->tickTimer = 0.0f;
    bridge->SendStep(0.11f);
    benchmark::DoNotOptimize(g_SentText.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueued);
}

// The peer: the same envelope built and written with nlohmann-json directly.
std::string PlainReportText(const std::vector<int32_t>& serials) {
  nlohmann::json data = nlohmann::json::object();
  data[game_content::keys::kSerialList] = serials;
  nlohmann::json envelope = nlohmann::json::object();
  envelope[game_content::envelope::kType] = game_content::match_client_messages::kReportRemovedUnits;
  envelope[game_content::envelope::kData] = std::move(data);
  return envelope.dump();
}

void BM_NlohmannReportText1000(benchmark::State& state) {
  std::vector<int32_t> serials;
  for (int i = 0; i < kQueued; ++i) serials.push_back(40 + 3 * i);
  std::string text;
  for (auto _ : state) {
    text = PlainReportText(serials);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueued);
}

// Both write the same report: the same serials under the same keys.
bool SameReport() {
  Game::OnlineBattleBridge* bridge = TickingBridge();
  FillQueue(bridge);
  bridge->tickTimer = 0.0f;
  // Emptied so that text from an earlier step cannot pass as this one. If nothing is sent, the
  // empty test ends the comparison before parse, which would throw on an empty text.
  g_SentText.clear();
  bridge->SendStep(0.11f);
  std::vector<int32_t> serials;
  for (int i = 0; i < kQueued; ++i) serials.push_back(40 + 3 * i);
  // Parsed values are compared, not text, because the two writers may order keys differently.
  return !g_SentText.empty() && nlohmann::json::parse(g_SentText) == nlohmann::json::parse(PlainReportText(serials));
}
}  // namespace

BENCHMARK(BM_BuildDefinitionRelease);
BENCHMARK(BM_PlainStructCopy);
BENCHMARK(BM_PositionToCell10000);
BENCHMARK(BM_InlineFloorLoop10000);
BENCHMARK(BM_TargetChoice500x500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridColumnChoice500x500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotRecord500);
BENCHMARK(BM_PlainBase64Memcpy500);
BENCHMARK(BM_ReportTick1000Serials);
BENCHMARK(BM_NlohmannReportText1000);

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"BattleBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images, 2);
  // The preferences stay in memory: the benchmark writes no file.
  PreferenceStore::SetFilePath("/dev/null/velto-bench-preferences");
  RegisterPlayerClasses();
  RegisterScriptingClasses();
  InitializeObjectModel();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  auto* resources = static_cast<ResourceManager*>(
      CreateObjectFromClassID(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  resources->ResetToDefaults();
  SetManagerInSlot(kResourceManagerSlot, resources);
  GetScriptingManager();
  // The catalogue's two tables, as the server would have stored them, and the scaling records
  // taken from the store as after a server update.
  const std::string prefix = game_content::tables::kKeyPrefix;
  // Both tables are put in the store before OnTableUpdated, which is told only the table's name.
  PreferenceStore::SetString(prefix + game_content::tables::kUnits, kUnitTable);
  PreferenceStore::SetString(prefix + game_content::tables::kLevelScaling, kScalingTable);
  Game::LevelScaling::OnTableUpdated(MakeManagedString(game_content::tables::kLevelScaling));
  Game::UnitDefinition* check = Game::LevelScaling::BuildDefinition(1001, 3);
  if (check->hitPoints != 680) {
    std::fprintf(stderr, "BattleBench: the scaled definition has %d hit points, not 680\n", check->hitPoints);
    return 1;
  }
  Game::UnitDefinitionPool::Release(check);
  // The checks run before any timing, so a peer that does different work stops the program instead
  // of giving misleading numbers.
  if (!SameChoices()) {
    std::fprintf(stderr, "BattleBench: the grid's columns choose other targets than the units\n");
    return 1;
  }
  if (!SameReport()) {
    std::fprintf(stderr, "BattleBench: the 601 tick writes another report than the plain one\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
