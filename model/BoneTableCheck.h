#pragma once
// The proof, made once at load, that posing and evaluation can walk a bone table without checks.
#include "model/BoneModel.h"

// True when the children lists of the present bones (each up to its first -1) name only slots
// 0 to 31, name no present bone twice (in one list or across lists), and form no cycle. A child
// that names an absent slot is allowed: the walks skip it. The lists of absent slots are never
// walked and are not looked at.
bool IsWalkableBoneTable(const Bone (&bones)[kMaxBones]);
