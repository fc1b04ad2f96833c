#pragma once
// The OpenNI installation as start-up meets it: the registry of modules, whether a depth
// generator and a user generator with "User::Skeleton" and "User::PoseDetection" are offered,
// and whether the program's sensor session then opens.
#include "tools/check/CheckReport.h"

void CheckSensor(CheckReport& report);
