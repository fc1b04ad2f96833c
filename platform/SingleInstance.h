#pragma once
// One running instance per user session: an advisory lock on a file named after the instance
// name, in $XDG_RUNTIME_DIR (or a per-user file in the temporary folder), held for the life of the
// process.
#include <string_view>

enum class InstanceClaim {
  First,           // this process holds the lock
  AlreadyRunning,  // another process of this user session holds it
  Unavailable,     // the lock could not be set up; the caller carries on as if first
};

// Takes the lock for name. The lock is never released: it lasts as long as the process.
InstanceClaim ClaimSingleInstance(std::string_view name);
