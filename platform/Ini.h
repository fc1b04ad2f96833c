#pragma once
// Reading one value of an INI profile, as the Windows profile functions give it: "key=value"
// lines under "[SECTION]" headers, of any length; blanks around names and values trimmed; a value
// wholly in matching quotes loses them; comments only as whole lines starting with ';'; section
// and key names matched without regard to ASCII case; the first section and the first key of a
// name win; LF, CR or CRLF line ends; a UTF-8 byte-order mark skipped. A missing file, section or
// key gives an empty value.
#include <string_view>

#include "platform/Status.h"
#include "platform/Text.h"

// Writes the value into out. Fails with E_UNEXPECTED, leaving out all zero, when the file is
// there but cannot be read whole (not a regular file, over 1 MiB, a read error), or the value is
// not UTF-8 or has more than 1023 units. Never waits on the file, never writes it.
HRESULT ReadProfileString(std::u16string_view section, std::u16string_view key,
                          std::u16string_view path, TextBuffer& out);

// The reader's own rules for a piece of a line, for whoever must read a profile as it does:
// blanks (spaces and tabs) trimmed from both ends; a value wholly in matching double or single
// quotes without them.
std::string_view TrimmedProfileText(std::string_view text);
std::string_view UnquotedProfileValue(std::string_view value);
