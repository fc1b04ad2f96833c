#pragma once
// The tool's report of each frame, as text lines or as one JSON document.
#include <ostream>
#include <string>

#include "pose/PoseFrame.h"

namespace pose {

class PoseReport {
 public:
  PoseReport(std::ostream& out, bool json);
  ~PoseReport();  // closes the JSON document
  PoseReport(const PoseReport&) = delete;
  PoseReport& operator=(const PoseReport&) = delete;

  // source names the input; frame is the frame's number in it, seconds its time.
  void Write(const std::string& source, int frame, double seconds, const PoseFrame& pose);

 private:
  void WriteText(const std::string& source, int frame, double seconds, const PoseFrame& pose);
  void WriteJson(const std::string& source, int frame, double seconds, const PoseFrame& pose);

  std::ostream& out_;
  bool json_;
  bool first_ = true;
};

}  // namespace pose
