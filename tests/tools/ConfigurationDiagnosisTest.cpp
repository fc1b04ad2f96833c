/*
 * Runs the configuration diagnosis over file texts held in string literals and compares what it
 * reports, in order, with the expected findings. The first test flattens each finding to its key
 * and message; the second feeds the findings to the lookup for an unset key and compares line
 * numbers. Both use the same small table of known sections and keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/check/ConfigurationDiagnosis.h"

namespace {

constexpr std::string_view kModelKeys[] = {"CENTER", "LEFT", "RIGHT"};
constexpr std::string_view kImageKeys[] = {"BACK"};
// Names are matched without regard to case: the first file below writes its section and one key in
// lower case and expects no findings. A section absent from this table may hold keys of its own,
// but a line without '=' in it is still reported.
constexpr KnownSection kSections[] = {
    {"VELKOSTRANDI_FILE_NAME", kModelKeys},
    {"IMAGE_FILE_NAME", kImageKeys},
};

// A finding that belongs to no key, such as a reopened section, has an empty key and so starts
// with '|'.
std::vector<std::string> Texts(std::string_view file) {
  std::vector<std::string> texts;
  for (const ConfigurationFinding& finding : DiagnoseConfiguration(file, kSections)) {
    texts.push_back(finding.key + "|" + finding.text);
  }
  return texts;
}

// Each row: a file, and "key|text" of every finding in order.
TEST(ConfigurationDiagnosis, NamesWhatTheReaderPassesOverOrTakesOtherwise) {
  struct Case {
    const char* name;
    std::string_view file;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"the bundled file, names in any case, comments, quotes, CRLF and a byte-order mark",
       "\xEF\xBB\xBF; Sorvelin\r\n[velkostrandi_file_name]\r\ncenter = \"Aria.vks ; kept\"\r\n"
       "LEFT=Tock.vks\r\nRIGHT='Bumble.vks'\r\n\r\n[IMAGE_FILE_NAME]\r\nBACK=Stage.png\r\n",
       {}},
      {"CRLF counts one line",
       "[VELKOSTRANDI_FILE_NAME]\r\n\r\nCENTER Aria.vks\r\n",
       {"CENTER|line 3, \"CENTER Aria.vks\", has no '=' and is not read"}},
      {"a line before any section",
       "CENTER=Aria.vks\n[VELKOSTRANDI_FILE_NAME]\n",
       {"CENTER|line 1, \"CENTER=Aria.vks\", stands before any section and is not read"}},
      {"a key given twice: the first is read",
       "[VELKOSTRANDI_FILE_NAME]\nCENTER=Aria.vks\ncenter=Tock.vks\n",
       {"CENTER|line 3 sets CENTER again; line 2's value is read"}},
      {"a section opened twice: only the first is read",
       "[IMAGE_FILE_NAME]\n[IMAGE_FILE_NAME]\nBACK=Stage.png\n",
       {"|line 2 opens [IMAGE_FILE_NAME] a second time; only the first is read"}},
      {"an unknown section's keys are its own",
       "[MINE]\nWHATEVER=1\nno equals here\n",
       {"|line 3, \"no equals here\", has no '=' and is not read"}},
      {"a comment in an absolute path",
       "[IMAGE_FILE_NAME]\nBACK = /srv/Stage.png\t; the stage\n",
       {"BACK|line 2: BACK's value \"/srv/Stage.png\t; the stage\" holds a comment; comments are "
        "whole lines starting with ';', so it is read as part of the name",
        "BACK|line 2: BACK names the absolute path /srv/Stage.png\t; the stage; names are read "
        "relative to the folder of Sorvelin.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(c.file), c.findings);
  }
}

// A misspelt key may stand for whichever key of its section is unset, so it is offered for each
// one asked about; a line that names a known key is offered for that key only.
TEST(ConfigurationDiagnosis, AnUnsetKeyIsExplainedByItsLinesAndTheSectionsUnknownKeys) {
  const std::vector<ConfigurationFinding> findings = DiagnoseConfiguration(
      "[VELKOSTRANDI_FILE_NAME]\nCENTRE=Aria.vks\nLEFT Tock.vks\n[IMAGE_FILE_NAME]\nBAK=x.png\n",
      kSections);
  const auto lines = [&](std::string_view section, std::string_view key) {
    std::vector<int> numbers;
    for (const ConfigurationFinding* finding : FindingsForUnsetKey(findings, section, key)) {
      numbers.push_back(finding->line);
    }
    return numbers;
  };
  EXPECT_EQ(lines("VELKOSTRANDI_FILE_NAME", "CENTER"), (std::vector<int>{2}));
  EXPECT_EQ(lines("VELKOSTRANDI_FILE_NAME", "LEFT"), (std::vector<int>{2, 3}));
  EXPECT_EQ(lines("IMAGE_FILE_NAME", "BACK"), (std::vector<int>{5}));
}

}  // namespace
