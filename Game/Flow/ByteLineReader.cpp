/*
 * Splits a byte buffer of UTF-8 text into lines and builds key-value dictionaries or CSV records
 * from them. ReadLine is the base: it moves the shared offset forward past one line, so both
 * larger readers consume the same stream and a line read by one is gone for the other.
 * ReadDictionary runs to the end of the data, while ReadCsvRecord takes as many lines as one
 * record needs. The CSV fields live in one list that is cleared and reused, so a caller must take
 * what it needs from a record before asking for the next.
 */
#include "Game/Flow/ByteLineReader.h"

#include <fstream>
#include <iterator>
#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/Text.h"
#include "Game/Flow/TextNumbers.h"
#include "Game/Content/GameContent.h"

namespace Game {
namespace {
// The sheet's fixed texts (ASCII) as UTF-16: the escaped line break and what it stands for, a
// doubled quote inside a quoted field and the quote, the comment prefix.
std::u16string Wide(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }
const std::u16string kEscapedBreak = Wide(game_content::texts::kEscapeA);
const std::u16string kBreak = Wide(game_content::texts::kEscapeB);
const std::u16string kDoubledQuote = Wide(game_content::texts::kQuoteC);
const std::u16string kQuote = Wide(game_content::texts::kQuoteD);
const std::u16string kCommentPrefix = Wide(game_content::texts::kDictionaryCommentPrefix);

// Searching goes on after the text that was matched and does not look at the replacement again:
// turning "aa" into "a" makes "aaaa" into "aa", not "a". The searched text must not be empty,
// since an empty match would leave start where it is and the loop would not end.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  size_t start = 0;
  for (size_t at; (at = text.find(from, start)) != std::u16string_view::npos; start = at + from.size()) {
    out.append(text.substr(start, at - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}
// The result is a view into the caller's text, so it lives only as long as that text does. A text
// of white space alone gives an empty view.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && ManagedStrings::IsWhiteSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && ManagedStrings::IsWhiteSpace(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

void ByteLineReader::Ctor(VeltoEngine::TextAsset* asset) {
  if (!asset) RuntimeApi::RaiseArgumentNullException("asset");
  buffer = asset->get_bytes();
  offset = 0;
}

ByteLineReader* ByteLineReader::Open(ManagedString* path) {
  if (!path) RuntimeApi::RaiseArgumentNullException("path");
  // Binary mode keeps the line-end bytes as they are in the file, so ReadLine alone decides where
  // a line ends.
  std::ifstream file(RuntimeApi::StringToUTF8(path), std::ios::binary);
  if (!file) RuntimeApi::RaiseArgumentException("path", "the file cannot be opened");
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto* array = ManagedArrayOf<uint8_t>::New(int32_t(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), array->Data());
  return RuntimeApi::New<ByteLineReader>(array);
}

ManagedString* ByteLineReader::DecodeLine(ManagedArrayOf<uint8_t>* bytes, int32_t start, int32_t count) {
  return System::Text::Encoding::get_UTF8()->GetString(bytes, start, count);
}

// Bytes are compared before decoding, which works for UTF-8 because the bytes of a multi-byte
// character are all 128 or more and cannot look like a line end. With skip set, leading bytes
// below 32 are passed over, which drops blank lines, tabs and the line feed left after a carriage
// return.
ManagedString* ByteLineReader::ReadLine(bool skip) {
  if (!buffer) return nullptr;
  const int32_t length = int32_t(buffer->GetLength());
  const uint8_t* data = buffer->Data();
  if (skip)
    while (offset < length && data[offset] < 32) ++offset;
  if (offset >= length) {
    // Takes back the extra step made after a last line without a line end. For "ab", a line feed
    // and "cd" (5 bytes) the offset goes 0, 3, 6, and this call sets it to 5.
    offset = length;
    return nullptr;
  }
  int32_t end = offset;
  while (end < length && data[end] != 10 && data[end] != 13) ++end;
  ManagedString* line = DecodeLine(buffer, offset, end - offset);
  offset = end + 1;
  return line;
}

System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>* ByteLineReader::ReadDictionary() {
  auto* dictionary = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>>();
  while (CanRead()) {
    ManagedString* line = ReadLine(true);
    if (!line) break;
    std::u16string_view text = ManagedStrings::View(line);
    // The prefix must be at the very start of the line: a space is 32, so ReadLine does not skip
    // it, and an indented prefix is not taken for a comment.
    if (text.starts_with(kCommentPrefix)) continue;
    size_t equals = text.find(u'=');
    // Lines with no key, no equals sign or nothing after it are passed over. Only the first equals
    // sign splits, so "a=b=c" gives the key "a" and the value "b=c".
    if (equals == 0 || equals == std::u16string_view::npos || equals + 1 == text.size()) continue;
    std::u16string_view key = Trim(text.substr(0, equals));
    // Trimming comes first, so a line break that was written in its escaped form at either end of
    // the value is kept. A key met again replaces the earlier value.
    std::u16string value = ReplaceAll(Trim(text.substr(equals + 1)), kEscapedBreak, kBreak);
    dictionary->set_Item(ManagedTextOf(key), ManagedTextOf(value));
  }
  return dictionary;
}

Tarq::TarqList<ManagedString*>* ByteLineReader::ReadCsvRecord() {
  if (!csvFields) csvFields = RuntimeApi::New<Tarq::TarqList<ManagedString*>>();
  Tarq::TarqList<ManagedString*>* fields = csvFields;
  fields->Clear();
  if (!CanRead()) return nullptr;
  ManagedString* first = ReadLine(true);
  if (!first) return nullptr;
  // Escapes are replaced before the scan, so fieldStart and i count in the replaced text.
  std::u16string line = ReplaceAll(ManagedStrings::View(first), kEscapedBreak, kBreak);
  size_t fieldStart = 0;
  bool inQuotes = false;
  size_t i = 0;
  for (;;) {
    for (; i < line.size(); ++i) {
      char16_t c = line[i];
      if (c == u'"') {
        // Opening a quoted field moves fieldStart past the quote; commas are then plain text until
        // the closing quote.
        if (!inQuotes) {
          inQuotes = true;
          fieldStart = i + 1;
        } else if (i + 1 == line.size()) {
          fields->Add(ManagedTextOf(
              ReplaceAll(std::u16string_view(line).substr(fieldStart, i - fieldStart), kDoubledQuote, kQuote)));
          return fields;
        } else if (line[i + 1] != u'"') {
          fields->Add(ManagedTextOf(
              ReplaceAll(std::u16string_view(line).substr(fieldStart, i - fieldStart), kDoubledQuote, kQuote)));
          inQuotes = false;
          // Steps over the comma after a closing quote, which would otherwise add an empty field.
          // In "x",y the quote closes at 2, the comma at 3 is skipped and the next field starts at
          // 4.
          if (line[i + 1] == u',') ++i;
          fieldStart = i + 1;
        } else {
          ++i;  // a doubled quote: still inside the field
        }
      } else if (c == u',' && !inQuotes) {
        fields->Add(ManagedTextOf(std::u16string_view(line).substr(fieldStart, i - fieldStart)));
        fieldStart = i + 1;
      }
    }
    if (fieldStart < line.size() && inQuotes) {
      // The quoted field goes on in the next line. Skip is off so that blank lines and leading
      // tabs inside the field survive. The scan resumes where i stopped, with fieldStart and
      // inQuotes unchanged; if the data ends first, the record is given up.
      ManagedString* next = ReadLine(false);
      if (!next) return nullptr;
      line += kBreak;
      line += ReplaceAll(ManagedStrings::View(next), kEscapedBreak, kBreak);
      continue;
    }
    if (fieldStart < line.size()) fields->Add(ManagedTextOf(std::u16string_view(line).substr(fieldStart)));
    return fields;
  }
}
}  // namespace Game
