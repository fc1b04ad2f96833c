// The replay sensor's settings file is edited by hand: any bytes must give settings or a message
// naming the line, never a crash, hang or leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "replay/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SharedScratch().Write(replay::kSettingsFileName, data, size);
  replay::ReplaySettings settings;
  std::string error;
  if (!replay::ReadSettings(SharedScratch().path().string(), settings, error)) {
    Require(!error.empty(), "refused settings say why");
  }
  return 0;
}
