#pragma once
// Why a model cannot dance, in words: a failed load's place and reason, and the joint bones a
// loaded model lacks. Shared by the model tool's info and check.
#include <string>
#include <vector>

#include "model/BoneModel.h"
#include "model/LoadReport.h"
#include "platform/Status.h"

// "subset 2 texture (from byte 1234): the texture file is missing: /path/skin.png"; a texture
// that is there but does not decode is told apart from one that is missing.
std::string DescribeLoadFailure(HRESULT status, const ModelLoadReport& report);

// The names of the nine joint bones the model has no bone for, in the joint map's order.
std::vector<std::string> MissingJointBones(BoneModel& model);
