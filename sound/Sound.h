// The sound layer: picks the music device at start-up and plays the menu song on it
// until shut-down.
#pragma once

#include <memory>

#include "frontend/RunParams.h"
#include "machine/Machine.h"
#include "timing/Timer.h"

namespace sound {

class Sound {
public:
    Sound(machine::Machine& machine, timing::Timer& timer, frontend::RunParams& params);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    void startSound();
    void stopSound();

private:
    machine::Machine& machine_;
    timing::Timer& timer_;
    frontend::RunParams& params_;
};

}  // namespace sound
