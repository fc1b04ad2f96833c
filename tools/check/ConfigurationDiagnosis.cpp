/*
 * Explains why lines of a configuration file are not read, or not read as their writer may expect.
 * DiagnoseConfiguration splits the text into numbered lines and feeds them in file order to one
 * Diagnosis, which remembers the open section and the keys already set there, so each line is
 * judged by those before it. FindingsForUnsetKey then picks the findings that may explain why a
 * given key has no value.
 */
#include "tools/check/ConfigurationDiagnosis.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/Ini.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Changes ASCII letters only, whatever the locale, so the bytes of a UTF-8 name pass through
// unharmed.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
  return upper;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Quoted(std::string_view text) {
  // Appended rather than "\"" + text: GCC 12's -Wrestrict misreads the latter in release builds.
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

// The section of sections named name (in any ASCII case), or none.
const KnownSection* FindSection(std::span<const KnownSection> sections, std::string_view name) {
  for (const KnownSection& section : sections) {
    if (UpperCase(section.name) == UpperCase(name)) return &section;
  }
  return nullptr;
}

// The key of section named name, as the section lists it, or an empty string.
std::string FindKey(const KnownSection* section, std::string_view name) {
  // The listed spelling is returned, not the file's, so that findings can later be matched by
  // plain comparison; an empty string means no such key.
  if (section == nullptr) return "";
  for (std::string_view key : section->keys) {
    if (UpperCase(key) == UpperCase(name)) return std::string(key);
  }
  return "";
}

// The known key of any section named name, as listed.
std::string FindAnyKey(std::span<const KnownSection> sections, std::string_view name) {
  for (const KnownSection& section : sections) {
    std::string key = FindKey(&section, name);
    if (!key.empty()) return key;
  }
  return "";
}

std::string KeyList(const KnownSection& section) {
  std::string list;
  for (std::string_view key : section.keys) list += (list.empty() ? "" : ", ") + std::string(key);
  return list;
}

// Whether a value holds what reads as a comment after it: ';' or '#' after a blank.
bool HoldsComment(std::string_view value) {
  // Starts at 1 because each mark is judged by the character before it: "a.vks ;old" holds a
  // comment, "a;b.vks" does not.
  for (std::size_t i = 1; i < value.size(); ++i) {
    if ((value[i] == ';' || value[i] == '#') && IsBlank(value[i - 1])) return true;
  }
  return false;
}

// Holds the state carried from line to line. Lines must come in order, already trimmed, since the
// first character decides how each is read.
class Diagnosis {
 public:
  explicit Diagnosis(std::span<const KnownSection> sections) : sections_(sections) {}

  void Line(int number, std::string_view line) {
    number_ = number;
    if (line.empty() || line.front() == ';') return;
    if (line.front() == '[') {
      Header(line);
    } else {
      Entry(line);
    }
  }

  // Moves the findings out, so it can be called only on a Diagnosis that is being given up.
  std::vector<ConfigurationFinding> Findings() && { return std::move(findings_); }

 private:
  void Add(std::string key, std::string text, bool unknownKey = false) {
    findings_.push_back({number_, std::move(key),
                         section_ != nullptr ? std::string(section_->name) : "", unknownKey,
                         "line " + std::to_string(number_) + text});
  }

  // The name runs to the first ']', or to the end of the line when there is none. Section state is
  // updated before any finding is added, so a finding made here carries the section this line
  // opens.
  void Header(std::string_view line) {
    const std::size_t close = line.find(']');
    const std::string name(TrimmedProfileText(
        line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    inSection_ = true;
    section_ = FindSection(sections_, name);
    // insert reports false for a name already present; upper case makes "[Abc]" and "[ABC]" the
    // same section.
    repeated_ = !seenSections_.insert(UpperCase(name)).second;
    // A key counts as repeated only within one section, so the same name under another header
    // starts afresh.
    seenKeys_.clear();
    if (close == std::string_view::npos) {
      Add("", ", " + Quoted(line) + ", has no closing ']' (read as [" + name + "])");
    }
    if (repeated_ && section_ != nullptr) {
      Add("", " opens [" + name + "] a second time; only the first is read");
    }
  }

  void Entry(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      const std::string_view firstWord = line.substr(0, line.find_first_of(" \t"));
      // The first word is taken for the intended key, so "CENTER a.vks" is filed under CENTER if
      // that key is known.
      Add(section_ != nullptr ? FindKey(section_, firstWord) : FindAnyKey(sections_, firstWord),
          ", " + Quoted(line) + ", has no '=' and is not read");
      return;
    }
    const std::string_view name = TrimmedProfileText(line.substr(0, equals));
    const std::string_view written = TrimmedProfileText(line.substr(equals + 1));
    const std::string_view value = UnquotedProfileValue(written);
    if (!inSection_) {
      Add(FindAnyKey(sections_, name),
          ", " + Quoted(line) + ", stands before any section and is not read");
      return;
    }
    // Entries of an unknown or reopened section get no finding of their own; for a reopened one,
    // Header has already reported it.
    if (section_ == nullptr || repeated_) return;
    const std::string key = FindKey(section_, name);
    if (key.empty()) {
      Add("",
          " sets " + std::string(name) + ", which is no key of [" + std::string(section_->name) +
              "] (" + KeyList(*section_) + "), and is not read",
          true);
      return;
    }
    // emplace leaves an existing entry alone, so first->second stays the line of the first
    // setting, however many repeats follow.
    const auto [first, isNew] = seenKeys_.emplace(key, number_);
    if (!isNew) {
      Add(key,
          " sets " + key + " again; line " + std::to_string(first->second) + "'s value is read");
      return;
    }
    // A value wholly in quotes is taken as written, whatever it holds.
    if (value.size() == written.size() && HoldsComment(value)) {
      Add(key, ": " + key + "'s value " + Quoted(value) +
                   " holds a comment; comments are whole lines starting with ';', so it is read as "
                   "part of the name");
    }
    if (value.starts_with('/')) {
      Add(key, ": " + key + " names the absolute path " + std::string(value) +
                   "; names are read relative to the folder of Sorvelin.ini");
    }
  }

  std::span<const KnownSection> sections_;
  std::vector<ConfigurationFinding> findings_;
  int number_ = 0;
  bool inSection_ = false;
  const KnownSection* section_ = nullptr;  // the known section the lines stand in, or none
  bool repeated_ = false;                  // that section was opened before
  std::set<std::string> seenSections_;     // upper case
  std::map<std::string, int> seenKeys_;    // key: the line that set it, in this section
};

}  // namespace

std::vector<ConfigurationFinding> DiagnoseConfiguration(std::string_view text,
                                                        std::span<const KnownSection> sections) {
  // Left in place, the mark would hide a '[' or ';' at the start of the first line.
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  Diagnosis diagnosis(sections);
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    // Blank and comment lines are counted too, which keeps the numbers in step with the file.
    diagnosis.Line(++number, TrimmedProfileText(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    // CRLF is one line end.
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return std::move(diagnosis).Findings();
}

std::vector<const ConfigurationFinding*> FindingsForUnsetKey(
    const std::vector<ConfigurationFinding>& findings, std::string_view section,
    std::string_view key) {
  std::vector<const ConfigurationFinding*> related;
  for (const ConfigurationFinding& finding : findings) {
    // An unknown key in the same section is included because it may be a misspelling of the unset
    // one. The key is compared exactly, so it must be given in its listed spelling.
    if (finding.key == key || (finding.unknownKey && finding.section == section)) {
      // The result points into findings, which must outlive it and stay unchanged.
      related.push_back(&finding);
    }
  }
  return related;
}
