#pragma once
// Posing bones with wanted absolute rotations, and evaluating the skin matrices of a pose.
// Everything works in place on one model's fixed bone table: nothing allocates or fails.
#include "model/BoneModel.h"
#include "platform/Math.h"

// The bone whose children list names this bone's index, searched up to the first absent slot;
// none for index 0.
Bone* FindParentBone(const Bone& bone);

// poseWorldRotation of the bone and its subtree under parentRotation.
void PropagatePoseRotation(Bone& bone, const Matrix4& parentRotation);

// Gives the bone the wanted absolute rotation; its subtree turns with it.
void SetBoneWorldRotation(Bone& bone, const Matrix4& wantedRotation);

// skinMatrix of the bone and its subtree; parentMatrix may be none. A bone whose bindWorld is
// singular is placed as if bindWorld were the identity.
void UpdateBoneTransforms(Bone& bone, const Matrix4* parentMatrix);
