/*
 * Converts between UTF-16 and UTF-8 one code point at a time, and assembles text in fixed,
 * NUL-terminated buffers. NarrowToUtf8 and ToUtf8 share Utf16ToUtf8 and differ in what an unpaired
 * surrogate does. The converters clear out first; after a failure it holds what was converted up
 * to that point, which is also what ToUtf16 returns for malformed text.
 */
#include "platform/Text.h"

#include <algorithm>
#include <cstdint>

std::size_t BoundedLength(const char16_t* text, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && text[length] != u'\0') ++length;
  return length;
}

// The view points into buffer, so it is good only while the buffer lives.
std::u16string_view View(const TextBuffer& buffer) {
  return std::u16string_view(buffer.data(), BoundedLength(buffer.data(), buffer.size()));
}

HRESULT FormatInto(TextBuffer& out, std::initializer_list<std::u16string_view> parts) {
  // The parts must not view out itself, which is wiped before they are read.
  out.fill(u'\0');
  std::size_t total = 0;
  for (std::u16string_view part : parts) total += part.size();
  // The NUL needs a unit of its own, left by the fill above: 1023 units fit, 1024 do not.
  if (total >= out.size()) return E_UNEXPECTED;
  std::size_t at = 0;
  for (std::u16string_view part : parts) {
    std::copy(part.begin(), part.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    at += part.size();
  }
  return S_OK;
}

namespace {

// The first byte's high bits give the sequence length and each later byte carries six bits: U+20AC
// becomes E2 82 AC. The caller passes no surrogate and nothing above U+10FFFF.
void AppendUtf8(std::uint32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// UTF-16 to UTF-8; an unpaired surrogate fails, or becomes U+FFFD when replacing.
bool Utf16ToUtf8(std::u16string_view text, bool replaceUnpaired, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Steps past the low half, which the loop would otherwise meet again as unpaired.
      const std::uint32_t low = text[++i];
      // Each half carries ten bits, counted from 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200
      // = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      if (!replaceUnpaired) return false;
      unit = kReplacementCharacter;
    }
    AppendUtf8(unit, out);
  }
  return true;
}

}  // namespace

bool NarrowToUtf8(std::u16string_view text, std::string& out) {
  return Utf16ToUtf8(text, false, out);
}

bool WidenFromUtf8(std::string_view text, std::u16string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t codePoint = 0;
    std::size_t extra = 0;
    if (lead < 0x80) {
      codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      codePoint = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      codePoint = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      codePoint = lead & 0x07;
      extra = 3;
    } else {
      // A continuation byte (80 to BF) or F8 and above cannot lead a sequence.
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // An overlong form spends more bytes than the code point needs: C1 81 would decode to 0x41,
    // which the single byte 41 already gives.
    const bool overlong = (extra == 1 && codePoint < 0x80) || (extra == 2 && codePoint < 0x800) ||
                          (extra == 3 && codePoint < 0x10000);
    if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
      return false;
    if (codePoint >= 0x10000) {
      // Reverses the pair arithmetic: 0x1F600 leaves 0xF600, which splits into 0x3D and 0x200 and
      // gives D83D DE00.
      codePoint -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(codePoint));
    }
    i += extra + 1;
  }
  return true;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  Utf16ToUtf8(text, true, out);
  return out;
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  WidenFromUtf8(text, out);
  return out;
}
