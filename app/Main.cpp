// Sorvelin: a line of dancers mirroring the person in front of the depth sensor.
#include <cstdio>
#include <string>

#include "app/MainWindow.h"
#include "platform/HeapSettings.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"

int main() {
  KeepFreedMemoryForReuse();
  // One instance per user session: a second one leaves quietly, leaving the first alone.
  std::string reason;
  const InstanceClaim claim = ClaimSingleInstance("Sorvelin!", &reason);
  if (claim == InstanceClaim::AlreadyRunning) return 0;
  if (claim == InstanceClaim::Unavailable) {
    // Without the lock a second instance could run beside this one: a failed start.
    std::fprintf(stderr, "Sorvelin: cannot take the single-instance lock: %s\n", reason.c_str());
    ShowMessageBox(nullptr, u"Initialize Error", u"Error", MessageBoxWarning);
    ShutdownWindowSystem();
    return 0;
  }
  return RunSorvelin();
}
