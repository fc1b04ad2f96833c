#pragma once
// Small BVH motions for tests: a person in an exact T-pose facing the actor's front (+Z), CMU
// joint names, the feet on the floor, 125 units tall.
#include <string>

namespace replay {

// One frame of the T-pose, with one joint's rotation channels (degrees, about Z, Y and X in that
// order) set when a joint is named: "RightArm", -90, 0, 0 raises the right arm straight up.
std::string TPoseBvh(const std::string& turnedJoint = "", double z = 0.0, double y = 0.0,
                     double x = 0.0);

}  // namespace replay
