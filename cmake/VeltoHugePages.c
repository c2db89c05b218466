/* Preloaded into the build's compilers and linkers (never into a program the build makes): every
 * large anonymous mapping is advised into transparent huge pages. GCC takes its own heap from the
 * kernel in 2 MiB mappings and a unit's compile touches about a gigabyte of it, a page fault and a
 * TLB entry per 4 KiB otherwise; with huge pages a compile faults a quarter as often. Where the
 * kernel has no transparent huge pages the advice fails and the mapping stays as it was. */
#define _GNU_SOURCE
#include <errno.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

enum { kHugePage = 2 << 20 };

/* The system call itself rather than the C library's function, which the preload replaces: it
 * needs no symbol lookup, so it works from the first mapping a process makes. */
void* mmap(void* address, size_t length, int protection, int flags, int file, off_t offset) {
  void* mapped = (void*)syscall(SYS_mmap, address, length, protection, flags, file, offset);
  if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) && length >= kHugePage) {
    const int error = errno;
    madvise(mapped, length, MADV_HUGEPAGE);
    errno = error;
  }
  return mapped;
}

void* mmap64(void* address, size_t length, int protection, int flags, int file, off_t offset)
    __attribute__((alias("mmap")));
