#include "record/BvhRecording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "body/Rotations.h"

namespace record {
namespace {

using body::Joint;
using Eigen::Matrix3d;
using Eigen::Vector3d;

// Where the floor is: the sensor 1 m above it, as the module shell draws its scene.
constexpr double kSensorHeightMm = 1000.0;
constexpr double kMillimetresPerUnit = 10.0;  // the file is in centimetres

enum class Placement {
  Root,       // the torso: position and rotation channels
  Free,       // meets the body: position and rotation channels, relative to its parent
  AlongBone,  // hangs from its parent's bone: rotation channels only
};

struct BvhJoint {
  Joint joint;
  const char* name;  // names the replay module and CMU's files use
  Placement placement;
  bool endSite;  // a bone end follows it
};

// In file order: each parent before its children, and the neck first below the torso, so the
// torso's bone points at it.
constexpr BvhJoint kHierarchy[] = {
    {Joint::Torso, "Spine", Placement::Root, false},
    {Joint::Neck, "Neck", Placement::Free, false},
    {Joint::Head, "Head", Placement::Free, true},
    {Joint::LeftShoulder, "LeftArm", Placement::Free, false},
    {Joint::LeftElbow, "LeftForeArm", Placement::AlongBone, false},
    {Joint::LeftHand, "LeftHand", Placement::AlongBone, true},
    {Joint::RightShoulder, "RightArm", Placement::Free, false},
    {Joint::RightElbow, "RightForeArm", Placement::AlongBone, false},
    {Joint::RightHand, "RightHand", Placement::AlongBone, true},
    {Joint::LeftHip, "LeftUpLeg", Placement::Free, false},
    {Joint::LeftKnee, "LeftLeg", Placement::AlongBone, false},
    {Joint::LeftFoot, "LeftFoot", Placement::AlongBone, true},
    {Joint::RightHip, "RightUpLeg", Placement::Free, false},
    {Joint::RightKnee, "RightLeg", Placement::AlongBone, false},
    {Joint::RightFoot, "RightFoot", Placement::AlongBone, true},
};
constexpr int kBvhJoints = static_cast<int>(std::size(kHierarchy));

// The bone leaving a joint in the T-pose rest, BVH coordinates: its orientation is the identity
// there, so each orientation is the joint's world rotation as it stands.
Vector3d RestDirection(Joint joint) {
  switch (joint) {
    case Joint::LeftShoulder:
    case Joint::LeftElbow:
    case Joint::LeftHand:
      return Vector3d::UnitX();
    case Joint::RightShoulder:
    case Joint::RightElbow:
    case Joint::RightHand:
      return -Vector3d::UnitX();
    case Joint::LeftHip:
    case Joint::LeftKnee:
    case Joint::RightHip:
    case Joint::RightKnee:
      return -Vector3d::UnitY();
    case Joint::LeftFoot:
    case Joint::RightFoot:
      return Vector3d::UnitZ();
    default:
      return Vector3d::UnitY();  // the torso, the neck and the head
  }
}

int HierarchyIndex(Joint joint) {
  for (int i = 0; i < kBvhJoints; ++i) {
    if (kHierarchy[i].joint == joint) return i;
  }
  return -1;
}

int ParentIndex(int index) {
  const Joint joint = kHierarchy[index].joint;
  return joint == Joint::Torso ? -1 : HierarchyIndex(body::ParentOf(joint));
}

// Sensor millimetres to BVH centimetres: Z turned to face the other way, the floor at Y = 0.
Vector3d ToBvh(const Vector3d& sensor) {
  return Vector3d(sensor.x(), sensor.y() + kSensorHeightMm, -sensor.z()) / kMillimetresPerUnit;
}
Matrix3d ToBvh(const Matrix3d& orientation) { return body::ReflectAcross(orientation, 2); }

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Angles z, y, x in degrees with rotation = Rz(z) Ry(y) Rx(x), the order of the channels.
Vector3d ZyxAngles(const Matrix3d& r) {
  const double sineY = std::clamp(-r(2, 0), -1.0, 1.0);
  const double y = std::asin(sineY);
  if (std::fabs(sineY) > 1.0 - 1e-12) {  // x and z turn about one axis: all of it on x
    return {0.0, Degrees(y), Degrees(std::atan2(-r(1, 2), r(1, 1)))};
  }
  return {Degrees(std::atan2(r(1, 0), r(0, 0))), Degrees(y), Degrees(std::atan2(r(2, 1), r(2, 2)))};
}

bool Trusted(float confidence) { return confidence >= kTrustedConfidence; }

// The user's proportions, as the rest offsets of the hierarchy (centimetres).
struct Proportions {
  Vector3d offsets[kBvhJoints];
  Vector3d endSites[kBvhJoints];  // zero where none
  double headSize = 0.0;          // from the head's joint to its end: the head is its middle
};

// Mean of a quantity over the samples where the joints it needs are trusted (over all of them
// when none is).
template <typename Value, typename Measure>
Value MeanOver(std::span<const BodySample> samples, std::initializer_list<Joint> needed,
               Measure measure) {
  Value sum = Value::Zero();
  int count = 0;
  for (const BodySample& sample : samples) {
    bool trusted = true;
    for (Joint joint : needed) trusted = trusted && Trusted(sample[joint].positionConfidence);
    if (!trusted) continue;
    sum += measure(sample);
    ++count;
  }
  if (count == 0) {
    for (const BodySample& sample : samples) sum += measure(sample);
    count = static_cast<int>(samples.size());
  }
  return sum / count;
}

double MeanDistance(std::span<const BodySample> samples, Joint from, Joint to) {
  return MeanOver<Eigen::Matrix<double, 1, 1>>(samples, {from, to}, [&](const BodySample& s) {
    return Eigen::Matrix<double, 1, 1>((ToBvh(s[to].position) - ToBvh(s[from].position)).norm());
  })(0);
}

Proportions MeasureProportions(std::span<const BodySample> samples) {
  Proportions body;
  body.headSize = MeanDistance(samples, Joint::Neck, Joint::Head);
  for (int i = 0; i < kBvhJoints; ++i) {
    const BvhJoint& joint = kHierarchy[i];
    body.endSites[i] = Vector3d::Zero();
    if (joint.placement == Placement::Root) {
      body.offsets[i] = Vector3d::Zero();
      continue;
    }
    const Joint parent = body::ParentOf(joint.joint);
    if (joint.joint == Joint::Neck) {
      body.offsets[i] = Vector3d::UnitY() * MeanDistance(samples, Joint::Torso, Joint::Neck);
    } else if (joint.joint == Joint::Head) {
      body.offsets[i] = Vector3d::UnitY() * (body.headSize / 2.0);
    } else if (joint.placement == Placement::Free) {
      // Where the joint sits in the torso's frame, on average.
      body.offsets[i] =
          MeanOver<Vector3d>(samples, {Joint::Torso, joint.joint}, [&](const BodySample& s) {
            return Vector3d(ToBvh(s[parent].orientation).transpose() *
                            (ToBvh(s[joint.joint].position) - ToBvh(s[parent].position)));
          });
    } else {
      body.offsets[i] = RestDirection(parent) * MeanDistance(samples, parent, joint.joint);
    }
  }
  // Bone ends: the head's crown, the hands' and the feet's tips, in proportion to the limbs.
  const auto length = [&](Joint joint) { return body.offsets[HierarchyIndex(joint)].norm(); };
  for (int i = 0; i < kBvhJoints; ++i) {
    const Joint joint = kHierarchy[i].joint;
    if (!kHierarchy[i].endSite) continue;
    if (joint == Joint::Head) {
      body.endSites[i] = Vector3d::UnitY() * body.headSize;
    } else {
      body.endSites[i] = RestDirection(joint) * (0.4 * length(joint));
    }
  }
  return body;
}

double RestHeight(const Proportions& body) {
  Vector3d rest[kBvhJoints];
  double lowest = 0.0, highest = 0.0;
  for (int i = 0; i < kBvhJoints; ++i) {
    const int parent = ParentIndex(i);
    rest[i] = (parent < 0 ? Vector3d::Zero() : rest[parent]) + body.offsets[i];
    const Vector3d end = rest[i] + body.endSites[i];
    lowest = std::min({lowest, rest[i].y(), end.y()});
    highest = std::max({highest, rest[i].y(), end.y()});
  }
  return highest - lowest;
}

// One frame's channels for every joint, holding what untrusted joints last had.
class FrameConverter {
 public:
  explicit FrameConverter(const Proportions& body) : body_(body) {}

  void Convert(const BodySample& sample, std::vector<double>& values) {
    Matrix3d world[kBvhJoints];
    Vector3d place[kBvhJoints];
    for (int i = 0; i < kBvhJoints; ++i) {
      const BvhJoint& bvh = kHierarchy[i];
      const JointSample& joint = sample[bvh.joint];
      const int parent = ParentIndex(i);
      const Matrix3d parentWorld = parent < 0 ? Matrix3d::Identity() : world[parent];
      const Vector3d parentPlace = parent < 0 ? Vector3d::Zero() : place[parent];

      if (Trusted(joint.orientationConfidence) || !held_) {
        localRotation_[i] = parentWorld.transpose() * ToBvh(joint.orientation);
      }
      world[i] = parentWorld * localRotation_[i];

      if (bvh.placement == Placement::AlongBone) {
        place[i] = parentPlace + parentWorld * body_.offsets[i];
      } else {
        if (Trusted(joint.positionConfidence) || !held_) {
          Vector3d target = ToBvh(joint.position);
          // The head's joint lies below the head's middle, where the tracker puts the head.
          if (bvh.joint == Joint::Head) target -= world[i] * (body_.endSites[i] / 2.0);
          localTranslation_[i] = parentWorld.transpose() * (target - parentPlace);
        }
        place[i] = parentPlace + parentWorld * localTranslation_[i];
        const Vector3d& channels = localTranslation_[i];
        values.insert(values.end(), {channels.x(), channels.y(), channels.z()});
      }
      const Vector3d angles = ZyxAngles(localRotation_[i]);
      values.insert(values.end(), {angles.x(), angles.y(), angles.z()});
    }
    held_ = true;
  }

 private:
  const Proportions& body_;
  bool held_ = false;  // false until the first frame, which takes every joint as it comes
  Matrix3d localRotation_[kBvhJoints];
  Vector3d localTranslation_[kBvhJoints];
};

void AppendLine(std::string& text, int depth, const std::string& line) {
  text.append(static_cast<std::size_t>(depth), '\t');
  text += line;
  text += '\n';
}

std::string Vector(const Vector3d& v) {
  char buffer[96];
  // Adding zero turns a negative zero into a plain one.
  std::snprintf(buffer, sizeof buffer, "%.6f %.6f %.6f", v.x() + 0.0, v.y() + 0.0, v.z() + 0.0);
  return buffer;
}

void AppendJoint(std::string& text, const Proportions& body, int index, int depth) {
  const BvhJoint& joint = kHierarchy[index];
  AppendLine(text, depth, std::string(index == 0 ? "ROOT " : "JOINT ") + joint.name);
  AppendLine(text, depth, "{");
  AppendLine(text, depth + 1, "OFFSET " + Vector(body.offsets[index]));
  AppendLine(text, depth + 1,
             joint.placement == Placement::AlongBone
                 ? "CHANNELS 3 Zrotation Yrotation Xrotation"
                 : "CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation");
  for (int child = index + 1; child < kBvhJoints; ++child) {
    if (ParentIndex(child) == index) AppendJoint(text, body, child, depth + 1);
  }
  if (joint.endSite) {
    AppendLine(text, depth + 1, "End Site");
    AppendLine(text, depth + 1, "{");
    AppendLine(text, depth + 2, "OFFSET " + Vector(body.endSites[index]));
    AppendLine(text, depth + 1, "}");
  }
  AppendLine(text, depth, "}");
}

}  // namespace

BvhText WriteBvh(std::span<const BodySample> frames, double frameSeconds) {
  const Proportions body = MeasureProportions(frames);
  BvhText out;
  out.restHeightMm = RestHeight(body) * kMillimetresPerUnit;
  out.frames = static_cast<int>(frames.size());

  out.text = "HIERARCHY\n";
  AppendJoint(out.text, body, 0, 0);
  char header[96];
  std::snprintf(header, sizeof header, "MOTION\nFrames: %d\nFrame Time: %.9f\n", out.frames,
                frameSeconds);
  out.text += header;

  FrameConverter converter(body);
  std::vector<double> values;
  for (const BodySample& frame : frames) {
    values.clear();
    converter.Convert(frame, values);
    for (std::size_t i = 0; i < values.size(); ++i) {
      char number[32];
      std::snprintf(number, sizeof number, i == 0 ? "%.4f" : " %.4f",
                    values[i] == 0.0 ? 0.0 : values[i]);
      out.text += number;
    }
    out.text += '\n';
  }
  return out;
}

}  // namespace record
