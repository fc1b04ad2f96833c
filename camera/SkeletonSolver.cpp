#include "camera/SkeletonSolver.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>

namespace camera {
namespace {

using body::Joint;
using Eigen::Matrix3d;
using Eigen::Vector3d;

constexpr int kMinimumSeenLandmarks = 4;
constexpr double kMinimumDistance = 0.1;  // metres in front of the camera
constexpr double kDegree = 3.14159265358979323846 / 180.0;
// Below the first bend the twist follows the parent segment, above the second the bend plane.
constexpr double kStraightBend = 10.0 * kDegree;
constexpr double kBentBend = 30.0 * kDegree;

const Vector3d kLeftward{1, 0, 0};
const Vector3d kRightward{-1, 0, 0};
const Vector3d kDownward{0, -1, 0};
const Vector3d kForward{0, 0, -1};  // toward the sensor
const Vector3d kBackward{0, 0, 1};

// Picture axes (x right, y down, z away) in metres to the sensor's frame in millimetres: the
// person's left is the picture's right when they face the camera.
Vector3d ToSensor(const Vector3d& picture) { return {1000 * picture.x(), -1000 * picture.y(), 1000 * picture.z()}; }

bool OneFit(const LandmarkFrame& frame, const Pinhole& camera, const double* depthWeights,
            Vector3d& offset) {
  Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
  Eigen::Vector3d right = Eigen::Vector3d::Zero();
  int seen = 0;
  for (int i = 0; i < kLandmarkCount; ++i) {
    const ImageLandmark& image = frame.image[i];
    if (!(image.visibility >= kSeenVisibility)) continue;
    ++seen;
    const Vector3d& w = frame.world[i];
    const double u = image.pixel.x() - camera.centreX, v = image.pixel.y() - camera.centreY;
    const double weight = image.visibility * depthWeights[i];
    // f (w + t).x = u (w + t).z, and the same for y: linear in the offset t.
    const Eigen::RowVector3d rowX{camera.focalPixels, 0, -u};
    const Eigen::RowVector3d rowY{0, camera.focalPixels, -v};
    normal += weight * (rowX.transpose() * rowX + rowY.transpose() * rowY);
    right += weight * (rowX.transpose() * (u * w.z() - camera.focalPixels * w.x()) +
                       rowY.transpose() * (v * w.z() - camera.focalPixels * w.y()));
  }
  if (seen < kMinimumSeenLandmarks) return false;
  const Eigen::LDLT<Eigen::Matrix3d> solver(normal);
  if (solver.info() != Eigen::Success) return false;
  offset = solver.solve(right);
  return offset.allFinite();
}

double Seen(const LandmarkFrame& frame, int landmark) { return frame.image[landmark].visibility; }

float Confidence(std::initializer_list<double> visibilities) {
  return static_cast<float>(std::clamp(std::min(visibilities), 0.0, 1.0));
}

// The frame whose axes a and b are the given directions (b is made perpendicular to a).
Matrix3d FrameFrom(const Vector3d& a, const Vector3d& b, const Vector3d& axisA, const Vector3d& axisB) {
  const Vector3d da = a.normalized();
  const Vector3d db = (b - b.dot(da) * da).normalized();
  Matrix3d world, local;
  world << da, db, da.cross(db);
  local << axisA, axisB, axisA.cross(axisB);
  return world * local.transpose();
}

// The parent's frame turned the least way that lays its canonical axis along the bone.
Matrix3d FollowParent(const Matrix3d& parent, const Vector3d& canonical, const Vector3d& bone) {
  const Eigen::Quaterniond turn = Eigen::Quaterniond::FromTwoVectors(parent * canonical, bone);
  return turn.toRotationMatrix() * parent;
}

// A limb segment's frame: its canonical axis along the bone; the twist from the parent while the
// next segment is nearly in line, from the plane of the bend (the next segment leaning toward
// bendAxis) once the joint is bent.
Matrix3d LimbFrame(const Matrix3d& parent, const Vector3d& canonical, const Vector3d& bendAxis,
                   const Vector3d& bone, const Vector3d& next, bool nextSeen) {
  const Matrix3d followed = FollowParent(parent, canonical, bone);
  if (!nextSeen) return followed;
  const double bend = std::acos(std::clamp(bone.normalized().dot(next.normalized()), -1.0, 1.0));
  if (bend <= kStraightBend) return followed;
  const Matrix3d bent = FrameFrom(bone, next, canonical, bendAxis);
  const double weight = std::min(1.0, (bend - kStraightBend) / (kBentBend - kStraightBend));
  return Eigen::Quaterniond(followed).slerp(weight, Eigen::Quaterniond(bent)).toRotationMatrix();
}

struct Side {
  int shoulder, elbow, wrist, index, pinky, hip, knee, ankle, footIndex;
  Joint shoulderJoint, elbowJoint, handJoint, hipJoint, kneeJoint, footJoint;
  Vector3d armAxis;
};

const Side kSides[2] = {
    {kLeftShoulder, kLeftElbow, kLeftWrist, kLeftIndex, kLeftPinky, kLeftHip, kLeftKnee, kLeftAnkle,
     kLeftFootIndex, Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand,
     Joint::LeftHip, Joint::LeftKnee, Joint::LeftFoot, kLeftward},
    {kRightShoulder, kRightElbow, kRightWrist, kRightIndex, kRightPinky, kRightHip, kRightKnee,
     kRightAnkle, kRightFootIndex, Joint::RightShoulder, Joint::RightElbow,
     Joint::RightHand, Joint::RightHip, Joint::RightKnee, Joint::RightFoot,
     kRightward},
};

class Solver {
 public:
  Solver(const LandmarkFrame& frame, const LandmarkPoints& points, SolvedBody& body)
      : frame_(frame), points_(points), body_(body) {}

  void Solve() {
    SolveTrunk();
    for (const Side& side : kSides) SolveSide(side);
  }

 private:
  bool IsSeen(int landmark) const { return Seen(frame_, landmark) >= kSeenVisibility; }

  void Set(Joint joint, const Vector3d& position, float positionConfidence) {
    const int i = static_cast<int>(joint);
    body_.pose.joints[i].position = position;
    body_.positionConfidence[i] = positionConfidence;
  }

  void Orient(Joint joint, const Matrix3d& orientation, float confidence) {
    const int i = static_cast<int>(joint);
    body_.pose.joints[i].orientation = orientation;
    body_.orientationConfidence[i] = confidence;
    frames_[i] = orientation;
  }

  Matrix3d FrameOf(Joint joint) const { return frames_[static_cast<int>(joint)]; }

  void SolveTrunk() {
    const Vector3d& ls = points_[kLeftShoulder];
    const Vector3d& rs = points_[kRightShoulder];
    const Vector3d& lh = points_[kLeftHip];
    const Vector3d& rh = points_[kRightHip];
    const Vector3d neck = 0.5 * (ls + rs), hips = 0.5 * (lh + rh);
    const Vector3d head = 0.5 * (points_[kLeftEar] + points_[kRightEar]);
    const float shoulders = Confidence({Seen(frame_, kLeftShoulder), Seen(frame_, kRightShoulder)});
    const float trunk = std::min(shoulders, Confidence({Seen(frame_, kLeftHip), Seen(frame_, kRightHip)}));
    const float ears = Confidence({Seen(frame_, kLeftEar), Seen(frame_, kRightEar)});
    Set(Joint::Head, head, ears);
    Set(Joint::Neck, neck, shoulders);
    Set(Joint::Torso, 0.5 * (neck + hips), trunk);

    const Vector3d up{0, 1, 0};
    const Matrix3d torso = FrameFrom(neck - hips, (ls - rs) + (lh - rh), up, kLeftward);
    Orient(Joint::Torso, torso, trunk);
    const Matrix3d neckFrame = FrameFrom(head - neck, ls - rs, up, kLeftward);
    Orient(Joint::Neck, neckFrame, std::min(shoulders, ears));
    const Vector3d across = points_[kLeftEar] - points_[kRightEar];
    Orient(Joint::Head, FrameFrom(head - neck, across, up, kLeftward), std::min(shoulders, ears));
  }

  void SolveSide(const Side& s) {
    const Vector3d& shoulder = points_[s.shoulder];
    const Vector3d& elbow = points_[s.elbow];
    const Vector3d& wrist = points_[s.wrist];
    const Vector3d& hip = points_[s.hip];
    const Vector3d& knee = points_[s.knee];
    const Vector3d& ankle = points_[s.ankle];
    Set(s.shoulderJoint, shoulder, Confidence({Seen(frame_, s.shoulder)}));
    Set(s.elbowJoint, elbow, Confidence({Seen(frame_, s.elbow)}));
    Set(s.handJoint, wrist, Confidence({Seen(frame_, s.wrist)}));
    Set(s.hipJoint, hip, Confidence({Seen(frame_, s.hip)}));
    Set(s.kneeJoint, knee, Confidence({Seen(frame_, s.knee)}));
    Set(s.footJoint, ankle, Confidence({Seen(frame_, s.ankle)}));

    const Matrix3d torso = FrameOf(Joint::Torso);
    // An elbow bends the forearm forward of the upper arm, a knee the shin behind the thigh.
    const Matrix3d upperArm = LimbFrame(torso, s.armAxis, kForward, elbow - shoulder, wrist - elbow,
                                        IsSeen(s.wrist));
    Orient(s.shoulderJoint, upperArm, Confidence({Seen(frame_, s.shoulder), Seen(frame_, s.elbow)}));
    const Matrix3d forearm = FollowParent(upperArm, s.armAxis, wrist - elbow);
    Orient(s.elbowJoint, forearm, Confidence({Seen(frame_, s.elbow), Seen(frame_, s.wrist)}));
    const Vector3d handTip = 0.5 * (points_[s.index] + points_[s.pinky]);
    Orient(s.handJoint, FollowParent(forearm, s.armAxis, handTip - wrist),
           Confidence({Seen(frame_, s.wrist), Seen(frame_, s.index), Seen(frame_, s.pinky)}));

    const Matrix3d thigh = LimbFrame(torso, kDownward, kBackward, knee - hip, ankle - knee, IsSeen(s.ankle));
    Orient(s.hipJoint, thigh, Confidence({Seen(frame_, s.hip), Seen(frame_, s.knee)}));
    const Matrix3d shin = FollowParent(thigh, kDownward, ankle - knee);
    Orient(s.kneeJoint, shin, Confidence({Seen(frame_, s.knee), Seen(frame_, s.ankle)}));
    Orient(s.footJoint, FollowParent(shin, kForward, points_[s.footIndex] - ankle),
           Confidence({Seen(frame_, s.ankle), Seen(frame_, s.footIndex)}));
  }

  const LandmarkFrame& frame_;
  const LandmarkPoints& points_;
  SolvedBody& body_;
  Matrix3d frames_[body::kJointCount];
};

}  // namespace

bool FitPlacement(const LandmarkFrame& frame, const Pinhole& camera, Vector3d& offset) {
  double depthWeights[kLandmarkCount];
  std::fill(std::begin(depthWeights), std::end(depthWeights), 1.0);
  if (!OneFit(frame, camera, depthWeights, offset)) return false;
  // The linear fit weighs each landmark by its depth; once more with that undone it minimises
  // the error in pixels.
  for (int i = 0; i < kLandmarkCount; ++i) {
    const double depth = std::max(kMinimumDistance, frame.world[i].z() + offset.z());
    depthWeights[i] = 1.0 / (depth * depth);
  }
  if (!OneFit(frame, camera, depthWeights, offset)) return false;
  return offset.z() > kMinimumDistance;
}

Vector3d RayThrough(const Pinhole& camera, const Eigen::Vector2d& pixel) {
  return ToSensor({(pixel.x() - camera.centreX) / camera.focalPixels, (pixel.y() - camera.centreY) / camera.focalPixels,
                   1.0}) / 1000.0;
}

// A seen landmark lies on its pixel's ray at the depth of its placed metric point: the picture
// places it across more surely than the network's metric guess, which gives the depth.
void PlaceLandmarks(const LandmarkFrame& frame, const Pinhole& camera, const Vector3d& offset, LandmarkPoints& points) {
  for (int i = 0; i < kLandmarkCount; ++i) {
    const Vector3d placed = frame.world[i] + offset;
    if (frame.image[i].visibility >= kSeenVisibility && placed.z() > kMinimumDistance) {
      points[i] = RayThrough(camera, frame.image[i].pixel) * (1000.0 * placed.z());
    } else {
      points[i] = ToSensor(placed);
    }
  }
}

void SkeletonFromPoints(const LandmarkFrame& frame, const LandmarkPoints& points, SolvedBody& body) {
  body.pose = nimodule::BodyPose{};
  Solver(frame, points, body).Solve();
}

bool SolveSkeleton(const LandmarkFrame& frame, const Pinhole& camera, SolvedBody& body) {
  Vector3d offset;
  if (!frame.found || !FitPlacement(frame, camera, offset)) return false;
  SolvedBody solved;
  solved.seen.landmarks = frame;
  solved.seen.camera = camera;
  solved.seen.offset = offset;
  PlaceLandmarks(frame, camera, offset, solved.seen.points);
  SkeletonFromPoints(frame, solved.seen.points, solved);
  body = solved;
  return true;
}

}  // namespace camera
