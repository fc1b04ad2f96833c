// Writes the model files that the model tool's table of runs reads: a golden model and broken
// ones, each a small change to the shared fixture model.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "model/ModelFileFormat.h"
#include "tests/support/ModelFixtures.h"

namespace {

namespace fs = std::filesystem;

// A failed open needs no test of its own: it leaves the stream failed, the write then does
// nothing, and the check below reports the path.
bool Write(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const fs::path path = folder / name;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) std::cerr << "cannot write " << path << '\n';
  return static_cast<bool>(file);
}

bool Write(const fs::path& folder, const std::string& name, const ModelFileContent& content) {
  return Write(folder, name, SerializeModelFile(content));
}

ModelFileContent Textured(const std::u16string& textureName) {
  ModelFileContent content = SmallModel(0x110C);
  content.subsets[0].textureName = textureName;
  return content;
}

ModelFileContent WithoutRightKnee() {
  ModelFileContent content = SmallModel();
  // The first child link of bone 7 is cleared together with bone 8, so that link cannot still name
  // an absent bone.
  content.bones[8].present = false;
  content.bones[7].children[0] = -1;
  return content;
}

ModelFileContent WithOddNames() {
  ModelFileContent content = SmallModel();
  content.bones[0].name = u"say \"hi\"";
  content.bones[1].name = u"back\\slash";
  content.bones[2].name = u"tab\tline\nbell\x07";
  // The last character lies outside the basic plane and takes two UTF-16 units, a valid pair,
  // unlike the single half in the next name.
  content.bones[3].name = u"\u00e9t\u00e9 \u8eab\u4f53 \U0001F600";
  content.bones[4].name = u"lone \xD800 surrogate";
  content.bones[5].name = std::u16string(32, u'w');  // fills the field: no NUL
  return content;
}

ModelFileContent WithCycle() {
  ModelFileContent content = SmallModel();
  // This closes a loop only while SmallModel keeps bone 2 somewhere below bone 1.
  content.bones[2].children[0] = 1;
  return content;
}

// Overwrites one 32-bit field after serializing, which allows values the content cannot express,
// such as a subset count of -1. The member pointer picks the field's offset, and the offsets must
// come from the same content as the bytes.
std::vector<std::uint8_t> Patched(const ModelFileContent& content, std::size_t ModelFileOffsets::*field,
                                  std::int32_t value) {
  std::vector<std::uint8_t> bytes = SerializeModelFile(content);
  PutInt32(bytes, OffsetsOf(content).*field, value);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_tool_fixtures FOLDER\n";
    return 2;
  }
  const std::string argument = argv[1];
  // A path built from a u8string takes the argument's bytes as UTF-8, whatever the platform's
  // narrow encoding is.
  const fs::path folder(std::u8string(argument.begin(), argument.end()));
  // A folder that already exists is fine; a real failure throws before anything is written.
  fs::create_directories(folder);
  const ModelFileContent golden = SmallModel(0x111C);

  std::vector<std::uint8_t> badStart = SerializeModelFile(golden);
  // Replaces five bytes in place, so the file keeps its length and everything after the marker
  // keeps its offset.
  std::memcpy(badStart.data() + 27, "start", 5);
  std::vector<std::uint8_t> truncated = SerializeModelFile(golden);
  // One missing byte at the very end leaves all earlier data intact.
  truncated.pop_back();

  const std::uint8_t texel[4] = {255, 128, 0, 255};
  bool written = WritePng(folder / "skin.png", 2, 2, texel);
  // Write stands to the left of && so that it runs even after an earlier failure; the other way
  // round, the first failure would skip all later files.
  written = Write(folder, "golden.vks", golden) && written;
  written = Write(folder, "textured.vks", Textured(u"skin.png")) && written;
  written = Write(folder, "missing-texture.vks", Textured(u"missing.png")) && written;
  written = Write(folder, "no-right-knee.vks", WithoutRightKnee()) && written;
  written = Write(folder, "odd-names.vks", WithOddNames()) && written;
  written = Write(folder, "cycle.vks", WithCycle()) && written;
  written = Write(folder, "bad-start-marker.vks", badStart) && written;
  written = Write(folder, "truncated.vks", truncated) && written;
  written = Write(folder, "negative-subsets.vks",
                  Patched(golden, &ModelFileOffsets::subsetCount, -1)) && written;
  written = Write(folder, "unknown-format.vks",
                  Patched(golden, &ModelFileOffsets::vertexFormat, 0x0002)) && written;
  written = Write(folder, "invalid-format.vks",
                  Patched(golden, &ModelFileOffsets::vertexFormat, 0x000E)) && written;
  // Exit code 1 means at least one file failed, while 2 above means wrong usage.
  return written ? 0 : 1;
}
