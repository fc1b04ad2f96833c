#pragma once
// Reading one value of an INI profile, as the Windows profile functions give it: plain
// "key=value" lines under "[SECTION]" headers; section and key names match without regard to
// ASCII case; a missing file, section or key gives an empty value.
#include <string_view>

#include "platform/Status.h"
#include "platform/Text.h"

// Writes the value into out. Fails with E_UNEXPECTED, leaving out all zero, when the path or the
// value cannot be converted or the value has more than 1023 units. Never writes the file.
HRESULT ReadProfileString(std::u16string_view section, std::u16string_view key,
                          std::u16string_view path, TextBuffer& out);
