// The replay sensor's settings file is edited by hand: any bytes must give settings or a message
// naming the line, never a crash, hang or leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "replay/Settings.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

const FuzzScratch& Folder() {
  static const FuzzScratch folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Folder().Write(replay::kSettingsFileName, data, size);
  replay::ReplaySettings settings;
  std::string error;
  if (!replay::ReadSettings(Folder().path().string(), settings, error)) {
    Require(!error.empty(), "refused settings say why");
  }
  return 0;
}
