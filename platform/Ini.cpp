#include "platform/Ini.h"

#include <ini.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Lookup {
  std::string section;
  std::string key;
  std::string value;
  bool found = false;
};

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* lookup = static_cast<Lookup*>(user);
  // The first matching entry wins, as with the profile functions.
  if (!lookup->found && EqualIgnoringAsciiCase(section, lookup->section) &&
      EqualIgnoringAsciiCase(name, lookup->key)) {
    lookup->value = value;
    lookup->found = true;
  }
  return 1;
}

// libinih cuts lines at its compiled-in length and drops the rest silently; such a line is
// refused instead, so no value is ever truncated.
constexpr std::size_t kLongestLine = INI_MAX_LINE - 2;

bool HasOverlongLine(const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t length = end - start;
    if (length > 0 && text[end - 1] == '\r') --length;
    if (length > kLongestLine) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

HRESULT ReadProfileString(std::u16string_view section, std::u16string_view key,
                          std::u16string_view path, TextBuffer& out) {
  out.fill(u'\0');
  Lookup lookup;
  std::string narrowPath;
  if (!NarrowToUtf8(section, lookup.section) || !NarrowToUtf8(key, lookup.key) ||
      !NarrowToUtf8(path, narrowPath)) {
    return E_UNEXPECTED;
  }
  // A file that cannot be opened gives the empty default; a malformed line is skipped.
  std::ifstream file(narrowPath, std::ios::binary);
  if (!file) return S_OK;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (HasOverlongLine(text)) return E_UNEXPECTED;
  ini_parse_string(text.c_str(), OnEntry, &lookup);
  if (!lookup.found) return S_OK;
  std::u16string wide;
  if (!WidenFromUtf8(lookup.value, wide)) return E_UNEXPECTED;
  return FormatInto(out, {wide});
}
