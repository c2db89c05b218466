/*
 * Produces and recognises version-4 UUIDs. Sixteen bytes come from getrandom, else from
 * /dev/urandom, else from a generator seeded by the clock, and the version and variant bits are
 * then stamped over them whichever source served. The text check tests those same bits in their
 * hexadecimal form.
 */
#include "Platform/Foundation/RandomUUID.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "Platform/Foundation/FoundationDiagnostics.h"

namespace {

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
// continues from `done`.
bool FillFromGetrandom(uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = getrandom(out + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FillFromDevice(uint8_t* out, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // End of file or an error stops the loop; the size comparison below then reports failure.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == size;
}

// Each call advances the caller's state by a fixed odd step and scrambles a copy, so successive
// calls give different words.
uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Last resort when the kernel offers no randomness: unique within the process and very
// likely across processes, which is what folder names need; never used for secrets.
void FillFromClock(uint8_t* out, size_t size) {
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t state = uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
  state ^= uint64_t(getpid()) << 40;
  // Two calls that read the same clock value still get different seeds, because the counter
  // differs and multiplying by an odd number keeps distinct counts distinct.
  state ^= counter.fetch_add(1) * 0xd1342543de82ef95ull;
  for (size_t i = 0; i < size; i += 8) {
    uint64_t v = SplitMix64(state);
    std::memcpy(out + i, &v, size - i < 8 ? size - i : 8);
  }
}

}  // namespace

void PlatformCreateRandomUUID(uint8_t uuid[16]) {
  if (!FillFromGetrandom(uuid, 16) && !FillFromDevice(uuid, 16)) {
    static std::atomic<bool> reported{false};
    // The exchange lets just the first caller report, even when several threads arrive together.
    if (!reported.exchange(true)) FoundationReport("No system random source; UUIDs fall back to the clock");
    FillFromClock(uuid, 16);
  }
  // The low four bits stay random: 0xB7 becomes 0x47.
  uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x40);
  // The low six bits stay random: 0xFF becomes 0xBF.
  uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);
}

bool PlatformIsRandomUUIDText(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  // Character 19 is the first digit of byte 8; top bits 10 leave 8, 9, a or b. Character 14 is the
  // version digit.
  const char variant = static_cast<char>(std::tolower(static_cast<unsigned char>(text[19])));
  return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}
