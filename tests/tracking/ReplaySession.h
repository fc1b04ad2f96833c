#pragma once
// Tests of the sensor session through the real libOpenNI and the replay module: each test writes
// its own OpenNI installation with the settings it needs (free-run frames, a call log) and opens
// the process's session on it; the session is closed after the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "replay/testing/ReplayInstallation.h"
#include "tracking/SensorSession.h"

class ReplaySession : public ::testing::Test {
 protected:
  // Free-run frames and a call log, then the test's own settings.
  static constexpr const char* kBase = "[sensor]\npacing = freerun\nlog = calls.log\n";

  void TearDown() override {
    CloseSensorSession();
    installation_.reset();
  }

  // Writes the installation and points OpenNI at it, without opening the session.
  void Install(const std::string& settings) {
    installation_ = std::make_unique<replay::ReplayInstallation>(kBase + settings);
  }

  std::int32_t Open(const std::string& settings) {
    Install(settings);
    return OpenSensorSession();
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) xnWaitAndUpdateAll(GetSensorSession().context);
  }

  replay::ReplayInstallation& Installation() { return *installation_; }

  std::vector<std::string> Log() const { return installation_->LogLines(); }

  // What happened once generation started: the module's events and the calls they led to.
  std::vector<std::string> FlowLog() const {
    std::vector<std::string> lines = Log();
    const auto start = std::find(lines.begin(), lines.end(), "StartGenerating user");
    if (start == lines.end()) return {};
    return {start + 1, lines.end()};
  }

  bool Logged(const std::string& line) const {
    const std::vector<std::string> lines = Log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

 private:
  std::unique_ptr<replay::ReplayInstallation> installation_;
};
