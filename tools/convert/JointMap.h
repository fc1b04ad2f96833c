#pragma once
// A user's mapping from joints to source bones, for rigs whose names are not recognised: one
// "XN_SKEL_NAME = source bone" line a joint. Blank lines and lines starting with '#' are skipped;
// spaces around either side are dropped, so a bone name may hold inner spaces.
#include <string>
#include <string_view>
#include <vector>

#include "tools/convert/Joints.h"
#include "tools/convert/SourceScene.h"

namespace convert {

struct MappedJoint {
  Joint joint = Joint::Torso;
  std::string bone;
  int line = 0;
};

// Parses the text of a mapping file. A line that is not a mapping, a name that is no joint's
// bone name, an empty bone name or a joint named twice fails with a message naming the line.
bool ParseJointMap(std::string_view text, std::vector<MappedJoint>& out, std::string& error);

// Sets each mapped joint to the node of that exact name. A name no node has fails with a
// message naming the line and the bone.
bool ApplyJointMap(const std::vector<MappedJoint>& map, const SourceScene& scene,
                   JointNodes& joints, std::string& error);

}  // namespace convert
