#pragma once
// One running instance per user session: an advisory lock on a file named after the instance
// name, in a folder only this user can write: $XDG_RUNTIME_DIR, or else a folder of the user's
// own in the temporary folder ("Sorvelin-<uid>", mode 0700), held for the life of the process and
// never passed on to child processes.
#include <string>
#include <string_view>

enum class InstanceClaim {
  First,           // this process holds the lock
  AlreadyRunning,  // another process of this user session holds it
  Unavailable,     // the lock could not be set up; a second instance cannot be ruled out
};

// Takes the lock for name. The lock is never released: it lasts as long as the process. When it
// is Unavailable, reason says why.
InstanceClaim ClaimSingleInstance(std::string_view name, std::string* reason = nullptr);
