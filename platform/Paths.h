#pragma once
// Paths: the executable's own path, and the split that keeps a path's drive and directory.
#include <string_view>

#include "platform/Status.h"
#include "platform/Text.h"

// The platform's path separator, which stands where the Windows formats have a backslash.
constexpr char16_t kPathSeparator = u'/';

// The drive and directory of fullPath, ending in its separator, as the C run-time's split gives
// them: a drive of at most 2 units, a directory, file name and extension of at most 255 each.
// A part over its limit fails with E_UNEXPECTED and leaves out all zero.
HRESULT GetPathDirectory(std::u16string_view fullPath, TextBuffer& out);

// Full path of the running executable (from /proc/self/exe). E_UNEXPECTED when it cannot be had
// or does not fit in 1023 units.
HRESULT GetExecutablePath(TextBuffer& out);
