// Prints the SoundFont synthesizer library's own default SoundFont (its
// "synth.default-soundfont" setting), which the build bakes into the programs: they open
// the library only when they play General MIDI through it.
#include <fluidsynth.h>

#include <cstdio>

int main() {
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) return 1;
    char* value = nullptr;
    if (fluid_settings_dupstr(settings, "synth.default-soundfont", &value) == FLUID_OK &&
        value != nullptr) {
        std::fputs(value, stdout);
    }
    fluid_free(value);
    delete_fluid_settings(settings);
    return 0;
}
