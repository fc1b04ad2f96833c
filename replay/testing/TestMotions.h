#pragma once
// Small BVH motions for tests: a person in an exact T-pose facing the actor's front (+Z), CMU
// joint names, the feet on the floor, 125 units tall.
#include <string>
#include <vector>

namespace replay {

// One frame of the T-pose, with one joint's rotation channels (degrees, about Z, Y and X in that
// order) set when a joint is named: "RightArm", -90, 0, 0 raises the right arm straight up.
std::string TPoseBvh(const std::string& turnedJoint = "", double z = 0.0, double y = 0.0,
                     double x = 0.0);

// One joint's rotation channels in degrees, about Z, Y and X in that order.
struct JointTurn {
  std::string joint;
  double z = 0.0, y = 0.0, x = 0.0;
};

// The same person over several frames, each turning the joints it lists (the rest stay as in
// the T-pose). Throws std::invalid_argument for a joint the skeleton lacks.
std::string PosesBvh(const std::vector<std::vector<JointTurn>>& frames, double frameSeconds);

// One frame of the person: where the hips are and the joints it turns.
struct SkeletonFrame {
  double rootX = 0.0, rootY = 80.0, rootZ = 0.0;  // the hips, 80 units above the floor
  std::vector<JointTurn> turns;
};

// The same with the hips moving too. Throws std::invalid_argument for a joint the skeleton lacks.
std::string SkeletonBvh(const std::vector<SkeletonFrame>& frames, double frameSeconds);

}  // namespace replay
