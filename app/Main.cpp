// Sorvelin: a line of dancers mirroring the person in front of the depth sensor.
#include <cstdio>
#include <string>

#include "app/MainWindow.h"
#include "platform/HeapSettings.h"
#include "platform/SingleInstance.h"

int main() {
  KeepFreedMemoryForReuse();
  // One instance per user session: a second one leaves quietly, leaving the first alone.
  std::string reason;
  const InstanceClaim claim = ClaimSingleInstance("Sorvelin!", &reason);
  if (claim == InstanceClaim::AlreadyRunning) return 0;
  if (claim == InstanceClaim::Unavailable) {
    // A lock that cannot be set up must not keep the user from the program (anyone may make the
    // shared temporary folder's name first); a second instance is then not ruled out, and a
    // second open of a real sensor fails on its own.
    std::fprintf(stderr,
                 "Sorvelin: cannot take the single-instance lock: %s; starting without it\n",
                 reason.c_str());
  }
  return RunSorvelin();
}
