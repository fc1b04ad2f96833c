#pragma once
// UTF-16 text in fixed buffers, and the conversions that stand in for the code-page functions.
// UTF-8 is this platform's system code page.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Status.h"

// Every path and configuration value: at most 1023 code units and a terminating NUL.
constexpr std::size_t kTextBufferUnits = 1024;
using TextBuffer = std::array<char16_t, kTextBufferUnits>;

// Length up to the first NUL, or the whole span when there is none.
std::size_t BoundedLength(const char16_t* text, std::size_t capacity);

// The buffer's text up to its first NUL.
std::u16string_view View(const TextBuffer& buffer);

// Clears the buffer, then writes the parts one after another ("%s%s...") with a NUL. Fails with
// E_UNEXPECTED, leaving the buffer all zero, when the result would not fit: nothing is truncated.
HRESULT FormatInto(TextBuffer& out, std::initializer_list<std::u16string_view> parts);

// UTF-16 to UTF-8 and back. Unpaired surrogates and malformed UTF-8 fail (return false).
bool NarrowToUtf8(std::u16string_view text, std::string& out);
bool WidenFromUtf8(std::string_view text, std::u16string& out);

// For showing text: an unpaired surrogate becomes U+FFFD instead of failing.
std::string ToUtf8(std::u16string_view text);
// For text built inside the program, known to be valid UTF-8.
std::u16string ToUtf16(std::string_view text);
