// sorvelin-record: records the first person OpenNI tracks as a BVH motion. Exit status: 0
// recorded, 1 nobody was tracked (or no sensor), 2 bad usage or a file that cannot be written.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/BvhRecording.h"
#include "record/CalibrationFlow.h"
#include "record/RecordOptions.h"
#include "record/Recorder.h"
#include "record/SensorConnection.h"
#include "record/StopSignals.h"
#include "tools/StagedFiles.h"

namespace {

constexpr int kRecorded = 0;
constexpr int kNobody = 1;
constexpr int kBadUsage = 2;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Whether a file can be written there, found out before anyone waits for the recording: a
// temporary beside it is made and removed again, and a folder in its place is refused.
bool CanWrite(const std::filesystem::path& output, std::string& error) {
  std::error_code ignored;
  if (std::filesystem::is_directory(output, ignored)) {
    error = "cannot write " + output.string() + ": it is a folder";
    return false;
  }
  StagedFiles probe;
  return probe.Stage(output, {}, error);
}

int Fail(int status, const std::string& message) {
  std::cerr << "sorvelin-record: " << message << std::endl;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  std::string problem;
  const auto options = record::ParseRecordOptions(arguments, problem);
  if (!options) {
    std::cerr << "sorvelin-record: " << problem << "\n" << record::kRecordUsage;
    return kBadUsage;
  }
  if (options->help) {
    std::cout << record::kRecordUsage;
    return kRecorded;
  }
  if (options->version) {
    std::cout << "sorvelin-record " << SORVELIN_VERSION << '\n';
    return kRecorded;
  }
  const std::filesystem::path output(options->output);
  if (!CanWrite(output, problem)) return Fail(kBadUsage, problem);

  // Before OpenNI starts its threads, so that they leave the stop signals to this one.
  record::StopSignals stop;
  record::SensorConnection sensor;
  record::CalibrationFlow flow;
  if (!sensor.Open(problem) || !flow.Attach(sensor.Users(), problem) || !sensor.Start(problem)) {
    return Fail(kNobody, "the sensor did not open: " + problem);
  }
  const record::Recording recording = record::Record(sensor, flow, *options, stop, std::cerr);
  if (recording.outcome != record::RecordOutcome::Recorded) return kNobody;

  const record::BvhText bvh = record::WriteBvh(recording.frames, recording.frameSeconds);
  if (!WriteWholeFile(output, Bytes(bvh.text), problem)) return Fail(kBadUsage, problem);
  char summary[160];
  std::snprintf(summary, sizeof summary,
                ": %.1f s, %d frames at %g Hz; its rest pose is %.0f mm tall (the replay sensor's "
                "height that plays it at its own size)",
                (bvh.frames - 1) * recording.frameSeconds, bvh.frames,
                std::round(1000.0 / recording.frameSeconds) / 1000.0, bvh.restHeightMm);
  std::cerr << "wrote " << output.string() << summary << std::endl;
  return kRecorded;
}
