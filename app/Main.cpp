// Sorvelin: a line of dancers mirroring the person in front of the depth sensor.
#include "app/MainWindow.h"
#include "platform/HeapSettings.h"
#include "platform/SingleInstance.h"

int main() {
  KeepFreedMemoryForReuse();
  // One instance per user session: a second one leaves quietly, leaving the first alone.
  if (ClaimSingleInstance("Sorvelin!") == InstanceClaim::AlreadyRunning) return 0;
  return RunSorvelin();
}
