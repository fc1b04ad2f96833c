#pragma once
// A small, strict reader of BVH motion capture files: one hierarchy, channels per joint, and a
// motion section whose frame count and frame time come from the file. Every count and nesting
// level is bounded; any deviation fails with a message naming the line.
#include <string>
#include <string_view>
#include <vector>

#include "replay/Skeleton.h"

namespace replay {

constexpr int kMaxBvhJoints = 512;        // joints and end sites together
constexpr int kMaxBvhDepth = 64;          // nesting of joints
constexpr int kMaxBvhFrames = 1000000;
constexpr double kMaxBvhFrameTime = 10.0;  // seconds
constexpr long long kMaxBvhFileBytes = 64LL * 1024 * 1024;
constexpr double kMaxBvhMagnitude = 1e6;  // of any offset or channel value

enum class BvhChannel { Xposition, Yposition, Zposition, Xrotation, Yrotation, Zrotation };

struct BvhMotion {
  Skeleton skeleton;
  std::vector<std::vector<BvhChannel>> channels;  // per joint, in file order; none for end sites
  std::vector<int> firstChannel;                  // per joint: its first column in a frame
  int channelCount = 0;                           // columns of one frame
  int frameCount = 0;
  double frameTime = 0.0;  // seconds per frame, as the file says
  std::vector<double> values;  // frameCount rows of channelCount columns; angles in degrees

  const double* Frame(int frame) const {
    return values.data() + static_cast<std::size_t>(frame) * static_cast<std::size_t>(channelCount);
  }
};

// Parses BVH text. On failure returns false and sets error ("line 12: ..."); motion is then
// unspecified.
bool ParseBvh(std::string_view text, BvhMotion& motion, std::string& error);

// Reads and parses a file; errors name the file.
bool ReadBvhFile(const std::string& path, BvhMotion& motion, std::string& error);

// The local transforms that one frame gives every joint: each rotation is the product of the
// joint's rotation channels in file order, each translation the offset with every coordinate
// that has a position channel taken from the channel.
void PoseFromFrame(const BvhMotion& motion, int frame, SkeletonPose& pose);

}  // namespace replay
