#include "platform/Ini.h"

#include <string>

#include "platform/File.h"

namespace {

// Far more than four values of 1023 units with any comments around them; a larger file is no
// configuration, and nothing past this is read.
constexpr std::size_t kLargestProfileBytes = 1 << 20;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The lines of a profile, trimmed; a line ends at LF, CR or CRLF.
class ProfileLines {
 public:
  explicit ProfileLines(std::string_view text) : rest_(text) {}

  bool Next(std::string_view& line) {
    if (rest_.empty()) return false;
    const std::size_t end = rest_.find_first_of("\r\n");
    line = TrimmedProfileText(rest_.substr(0, end));
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return true;
  }

 private:
  std::string_view rest_;
};

bool IsSectionHeader(std::string_view line) { return !line.empty() && line.front() == '['; }

// The name between the brackets; a header without its closing bracket runs to the line's end.
std::string_view SectionName(std::string_view header) {
  header.remove_prefix(1);
  return TrimmedProfileText(header.substr(0, header.find(']')));
}

// The value of key in the first section named section; false when either is missing. Comments
// are whole lines starting with ';'; a line without '=' names nothing.
bool FindValue(std::string_view text, std::string_view section, std::string_view key,
               std::string_view& value) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  ProfileLines lines(text);
  std::string_view line;
  bool inSection = false;
  while (lines.Next(line)) {
    if (IsSectionHeader(line)) {
      if (inSection) return false;  // only the first section of a name is read
      inSection = EqualIgnoringAsciiCase(SectionName(line), section);
      continue;
    }
    if (!inSection || line.empty() || line.front() == ';') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (EqualIgnoringAsciiCase(TrimmedProfileText(line.substr(0, equals)), key)) {
      value = UnquotedProfileValue(TrimmedProfileText(line.substr(equals + 1)));
      return true;
    }
  }
  return false;
}

}  // namespace

HRESULT ReadProfileString(std::u16string_view section, std::u16string_view key,
                          std::u16string_view path, TextBuffer& out) {
  out.fill(u'\0');
  std::string narrowSection;
  std::string narrowKey;
  if (!NarrowToUtf8(section, narrowSection) || !NarrowToUtf8(key, narrowKey)) {
    return E_UNEXPECTED;
  }
  std::string text;
  switch (ReadWholeFile(path, kLargestProfileBytes, text)) {
    case WholeFileRead::Missing: return S_OK;
    case WholeFileRead::Refused: return E_UNEXPECTED;
    case WholeFileRead::Read: break;
  }
  std::string_view value;
  if (!FindValue(text, narrowSection, narrowKey, value)) return S_OK;
  std::u16string wide;
  if (!WidenFromUtf8(value, wide)) return E_UNEXPECTED;
  return FormatInto(out, {wide});
}

std::string_view TrimmedProfileText(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view UnquotedProfileValue(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}
