/*
 * Joins, splits, extends and compares path text held in C strings, without touching the file
 * system.
 */
#include "Runtime/Files/PathText.h"

namespace PathText {

// Adds or drops one "/" at the seam as needed: "a/" with "/b", "a" with "b", and "a/" with "b" all
// give "a/b". If one side is empty, the other is returned unchanged.
CoreString Join(const char* a, const char* b) {
  size_t la = strlen(a), lb = strlen(b);
  if (lb == 0) return CoreString(a, la);
  if (la == 0) return CoreString(b, lb);
  CoreString result(a, la);
  bool aSlash = a[la - 1] == '/';
  bool bSlash = b[0] == '/';
  if (aSlash && bSlash) {
    result.append(b + 1, lb - 1);
  } else {
    if (!aSlash && !bSlash) result.push_back('/');
    result.append(b, lb);
  }
  return result;
}

// "a/b" and "a/b/" give "a", "/a" gives "/", and "a" or "/" alone gives an empty string.
CoreString Parent(const char* path) {
  size_t end = strlen(path);
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return CoreString();
  while (end > 0 && path[end - 1] != '/') --end;
  if (end == 0) return CoreString();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return CoreString("/");
  return CoreString(path, end);
}

const char* LastComponent(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

CoreString AddExtension(const char* path, const char* extension) {
  CoreString result(path);
  if (extension && extension[0]) {
    result.push_back('.');
    result.append(extension);
  }
  return result;
}

void NormalizeSeparators(char* text) {
  for (; *text; ++text)
    if (*text == '\\') *text = '/';
}

static inline int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int CompareIgnoreCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = Lower((unsigned char)*a), cb = Lower((unsigned char)*b);
    // Equal zeros end the loop with 0; a text that ends early meets a non-zero character and
    // orders first.
    if (ca != cb || ca == 0) return ca - cb;
  }
}

bool EndsWithIgnoreCase(const char* text, const char* suffix) {
  size_t lt = strlen(text), ls = strlen(suffix);
  return ls <= lt && CompareIgnoreCase(text + lt - ls, suffix) == 0;
}

}  // namespace PathText
