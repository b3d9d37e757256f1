// SIGINT, SIGTERM and SIGHUP ask the running host for an orderly stop.
#pragma once

namespace hosts {

void installStopSignals();
bool stopSignalled();

}  // namespace hosts
