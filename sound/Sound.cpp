#include "sound/Sound.h"

namespace sound {

Sound::Sound(machine::Machine& machine, timing::Timer& timer, frontend::RunParams& params)
    : machine_(machine), timer_(timer), params_(params) {}
Sound::~Sound() = default;

void Sound::startSound() {}
void Sound::stopSound() {}

}  // namespace sound
