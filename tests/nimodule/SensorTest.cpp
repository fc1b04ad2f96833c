// The sensor as a module other than the replay one uses it: its own body source, frames it
// announces itself, users in and out of view.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "nimodule/Sensor.h"

using namespace nimodule;

namespace {

// A user whose joints all stand at one point, in view or not; records each moment asked for.
class PointSource : public BodySource {
 public:
  struct Shared {
    Eigen::Vector3d at{300.0, 0.0, 2000.0};
    bool inView = true;
    std::vector<SceneClock> asked;
  };

  explicit PointSource(Shared& shared) : shared_(shared) {}

  void Pose(const SceneClock& now, FrameBodies& bodies) override {
    shared_.asked.push_back(now);
    bodies.count = 1;
    SourceUser& user = bodies.users[0];
    user.id = 3;
    user.inView = shared_.inView;
    for (JointState& joint : user.body.joints) joint.position = shared_.at;
  }

 private:
  Shared& shared_;
};

class CountingListener : public FrameListener {
 public:
  void OnNewFrame() override { ++frames; }
  std::atomic<int> frames{0};
};

std::unique_ptr<Sensor> MakeSensor(Pacing pacing, PointSource::Shared& shared) {
  return std::make_unique<Sensor>(pacing, std::make_unique<CallLog>(),
                                  std::make_unique<PointSource>(shared));
}

std::uint16_t LabelAt(const Sensor& sensor, const Eigen::Vector3d& point) {
  DepthRenderer renderer;
  renderer.SetResolution(sensor.Mode().width, sensor.Mode().height);
  double column = 0.0, row = 0.0;
  renderer.Project(point, column, row);
  const auto pixel = static_cast<std::size_t>(std::floor(row)) *
                         static_cast<std::size_t>(sensor.Mode().width) +
                     static_cast<std::size_t>(std::floor(column));
  return sensor.Labels()[pixel];
}

}  // namespace

TEST(SensorTest, AnnouncedFramesAreTakenOnlyOnceAnnounced) {
  PointSource::Shared shared;
  auto sensor = MakeSensor(Pacing::Announced, shared);
  CountingListener listener;
  sensor->AddListener(&listener);
  sensor->StartGenerator();
  EXPECT_FALSE(sensor->HasNewFrame(0));
  EXPECT_EQ(sensor->Update(0), 0u) << "nothing announced, nothing to take";
  EXPECT_TRUE(shared.asked.empty());

  sensor->AnnounceFrame();
  sensor->AnnounceFrame();
  EXPECT_EQ(listener.frames, 2);
  EXPECT_TRUE(sensor->HasNewFrame(0));
  // The newest frame is taken at once, with the time two frames at 30 per second span.
  EXPECT_EQ(sensor->Update(0), 2u);
  ASSERT_EQ(shared.asked.size(), 1u);
  EXPECT_EQ(shared.asked[0].frame, 2u);
  EXPECT_NEAR(shared.asked[0].seconds, 2.0 / 30.0, 1e-12);
  // A second generator showing the older frame catches up without moving the sensor on.
  EXPECT_TRUE(sensor->HasNewFrame(0));
  EXPECT_EQ(sensor->Update(0), 2u);
  EXPECT_FALSE(sensor->HasNewFrame(2));
  EXPECT_EQ(shared.asked.size(), 1u);
  sensor->RemoveListener(&listener);
}

TEST(SensorTest, UsersInViewAreDrawnWithTheirIdsAndMirroredWithTheSensor) {
  PointSource::Shared shared;
  auto sensor = MakeSensor(Pacing::FreeRun, shared);
  const Eigen::Vector3d at = shared.at;
  const Eigen::Vector3d across{-at.x(), at.y(), at.z()};
  EXPECT_EQ(LabelAt(*sensor, at), 0) << "an empty room before the first frame";

  sensor->Update(0);
  EXPECT_EQ(LabelAt(*sensor, at), 3);
  EXPECT_EQ(LabelAt(*sensor, across), 0);
  EXPECT_EQ(sensor->Body(3)[body::Joint::Head].position, at);

  sensor->SetMirror(true);
  EXPECT_EQ(LabelAt(*sensor, at), 0);
  EXPECT_EQ(LabelAt(*sensor, across), 3);
  EXPECT_EQ(sensor->Body(3)[body::Joint::Head].position, across);

  // Out of view: no longer drawn, but the body is still reported.
  shared.inView = false;
  sensor->Update(1);
  EXPECT_EQ(LabelAt(*sensor, across), 0);
  EXPECT_EQ(sensor->Body(3)[body::Joint::Head].position, across);
  // A user the source does not know stands in the rest pose.
  EXPECT_EQ(sensor->Body(9)[body::Joint::Head].position, Eigen::Vector3d::Zero());
}
