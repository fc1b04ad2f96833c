/*
 * Streams one record for each Write, as text lines or as elements of a single JSON array. The JSON
 * document spans the object's life: the constructor opens it, Write adds to it and the destructor
 * closes it, so the output parses only after destruction. The stream is held by reference and must
 * outlive the report.
 */
#include "pose/tool/PoseReport.h"

#include <cmath>
#include <cstdio>

#include "pose/LandmarkNames.h"

namespace pose {

namespace {

// A number as text: up to six significant digits, JSON-safe (no NaN or infinity).
std::string Number(double value) {
  // JSON has no notation for NaN or infinity; the text form prints null for them as well.
  if (!std::isfinite(value)) return "null";
  char text[32];
  // 1234.5678 becomes 1234.57 and 1234567 becomes 1.23457e+06, well within the 32 bytes.
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character; unsigned, it is copied through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

PoseReport::PoseReport(std::ostream& out, bool json) : out_(out), json_(json) {
  if (json_) out_ << "{\"frames\":[";
}

PoseReport::~PoseReport() {
  // Without any frame the document is still complete: {"frames":[]}.
  if (json_) out_ << (first_ ? "" : "\n") << "]}\n";
  out_.flush();
}

void PoseReport::Write(const std::string& source, int frame, double seconds,
                       const PoseFrame& pose) {
  if (json_) {
    WriteJson(source, frame, seconds, pose);
  } else {
    WriteText(source, frame, seconds, pose);
  }
  // Cleared only after the record is out, because WriteJson reads it to choose the separator.
  first_ = false;
}

void PoseReport::WriteText(const std::string& source, int frame, double seconds,
                           const PoseFrame& pose) {
  out_ << "frame " << source << " " << frame << " time " << Number(seconds) << " "
       << (pose.found ? "found" : "nobody") << " poseFlag " << Number(pose.poseFlag) << "\n";
  // With nobody found, the frame line stands alone, so readers must not count on a fixed number of
  // lines a frame.
  if (!pose.found) return;
  const Region& r = pose.region;
  out_ << "region " << Number(r.centerX) << " " << Number(r.centerY) << " " << Number(r.width)
       << " " << Number(r.height) << " " << Number(r.rotation) << "\n";
  for (int i = 0; i < kLandmarkCount; ++i) {
    const ImageLandmark& l = pose.landmarks[i];
    const WorldLandmark& w = pose.world[i];
    out_ << "landmark " << i << " " << kLandmarkNames[i] << " " << Number(l.x) << " "
         << Number(l.y) << " " << Number(l.z) << " visibility " << Number(l.visibility)
         << " presence " << Number(l.presence) << " world " << Number(w.x) << " " << Number(w.y)
         << " " << Number(w.z) << "\n";
  }
}

void PoseReport::WriteJson(const std::string& source, int frame, double seconds,
                           const PoseFrame& pose) {
  // The comma goes before each record but the first, so no record needs to know whether another
  // follows.
  out_ << (first_ ? "\n" : ",\n") << "{\"source\":" << JsonString(source) << ",\"frame\":" << frame
       << ",\"time\":" << Number(seconds) << ",\"found\":" << (pose.found ? "true" : "false")
       << ",\"poseFlag\":" << Number(pose.poseFlag);
  // The region and landmarks keys are left out altogether when nobody was found.
  if (pose.found) {
    const Region& r = pose.region;
    out_ << ",\"region\":{\"centerX\":" << Number(r.centerX) << ",\"centerY\":"
         << Number(r.centerY) << ",\"width\":" << Number(r.width) << ",\"height\":"
         << Number(r.height) << ",\"rotation\":" << Number(r.rotation) << "},\"landmarks\":[";
    for (int i = 0; i < kLandmarkCount; ++i) {
      const ImageLandmark& l = pose.landmarks[i];
      const WorldLandmark& w = pose.world[i];
      // Landmark names are written without JsonString, so the table must hold none that needs
      // escaping.
      out_ << (i ? "," : "") << "{\"name\":\"" << kLandmarkNames[i] << "\",\"x\":" << Number(l.x)
           << ",\"y\":" << Number(l.y) << ",\"z\":" << Number(l.z)
           << ",\"visibility\":" << Number(l.visibility) << ",\"presence\":"
           << Number(l.presence) << ",\"world\":[" << Number(w.x) << "," << Number(w.y) << ","
           << Number(w.z) << "]}";
    }
    out_ << "]";
  }
  out_ << "}";
}

}  // namespace pose
