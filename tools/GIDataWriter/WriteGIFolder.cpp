// Writes a test GI data folder: `velto_write_gi_folder <folder> <systems> <probe sets>`, or the
// fuzz seeds of the eight readers (a kind byte, then a file, whole and damaged):
// `velto_write_gi_folder --corpus <folder>`.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/GIDataWriter/GIDataWriter.h"

int main(int argc, char** argv) {
  using namespace gidata;
  if (argc == 3 && std::string(argv[1]) == "--corpus") {
    const std::string folder = argv[2];
    const SystemFixture system = MakeSystemFixture(1);
    const ProbeSetFixture probes = MakeProbeSetFixture(2);
    int written = 0;
    for (int k = 0; k < kKindCount; ++k) {
      // Relies on Kind's values running from 0 to kKindCount - 1 without gaps. Eight kinds with
      // three damages each give 24 seeds.
      const Kind kind = Kind(k);
      const bool probeKind = kind == Kind::kProbeSetCore || kind == Kind::kProbePositions;
      for (Damage damage : {Damage::kNone, Damage::kTruncated, Damage::kWrongVersion}) {
        // Each encoder returns no bytes for the other's kinds, so the choice matters.
        std::vector<uint8_t> bytes = probeKind ? EncodeProbeSetFile(probes, kind) : EncodeSystemFile(system, kind);
        bytes = ApplyDamage(std::move(bytes), kind, damage);
        // The kind byte goes in after the damage, so the cut and the version offset apply to the
        // file's own bytes and the kind stays intact.
        bytes.insert(bytes.begin(), uint8_t(k));
        char name[32];
        std::snprintf(name, sizeof(name), "seed_%d_%d", k, int(damage));
        if (!WriteFile(folder + "/" + name, bytes)) return 1;
        ++written;
      }
    }
    std::printf("%d seeds\n", written);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: velto_write_gi_folder <folder> <systems> <probe sets> | --corpus <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  // Text that isn't a number counts as 0, so none of that sort is written.
  const int systems = std::atoi(argv[2]), probeSets = std::atoi(argv[3]);
  // The index is the seed, so a second run with the same counts rewrites the same paths with the
  // same bytes.
  for (int i = 0; i < systems; ++i)
    if (!WriteSystem(folder, MakeSystemFixture(uint32_t(i)))) return 1;
  for (int i = 0; i < probeSets; ++i)
    if (!WriteProbeSet(folder, MakeProbeSetFixture(uint32_t(i)))) return 1;
  return 0;
}
