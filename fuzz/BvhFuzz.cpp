// Motion files for the replay sensor come from anywhere: any bytes must be refused with a message
// or give a motion that samples, maps onto the body and poses it, never a crash, hang or leak.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "replay/BodyMapping.h"
#include "replay/Bvh.h"
#include "replay/BvhClip.h"

namespace {

void SizePose(const replay::Skeleton& skeleton, replay::SkeletonPose& pose) {
  pose.localRotations.resize(skeleton.joints.size());
  pose.localTranslations.resize(skeleton.joints.size());
}

// Plays the motion as the sensor would: its ends, its middle and past its end.
void Play(replay::BvhMotion motion) {
  const replay::BvhClip clip(std::move(motion));
  const replay::Skeleton& skeleton = clip.GetSkeleton();
  const double duration = clip.Duration();
  Require(std::isfinite(duration) && duration >= 0.0, "a motion lasts a finite time");

  replay::SkeletonPose start;
  SizePose(skeleton, start);
  clip.Sample(0.0, start);
  replay::BodyMapper mapper;
  std::string error;
  const bool mapped = mapper.Init(skeleton, start, replay::BodyPlacement{}, error);
  Require(mapped || !error.empty(), "a skeleton that does not map says why");

  for (double seconds : {0.0, duration * 0.5, duration, duration + 1.0}) {
    replay::SkeletonPose pose;
    SizePose(skeleton, pose);
    clip.Sample(seconds, pose);
    if (mapped) {
      replay::BodyPose body;
      mapper.Map(pose, body);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = SharedScratch().Write("motion.bvh", data, size).string();
  replay::BvhMotion motion;
  std::string error;
  if (replay::ReadBvhFile(path, motion, error)) {
    Require(motion.frameCount >= 1, "a motion has a frame");
    Require(motion.values.size() == static_cast<std::size_t>(motion.frameCount) *
                                        static_cast<std::size_t>(motion.channelCount),
            "every frame has every channel");
    Play(std::move(motion));
  } else {
    Require(!error.empty(), "a refused file says why");
  }
  return 0;
}
