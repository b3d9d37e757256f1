/*
 * Supplies the data byte counts and the message start that feed in the header relies on.
 */
#include "machine/audio/MidiParser.h"

namespace machine::audio {

int MidiParser::dataBytes(std::uint8_t status) {
    if (status < 0xF0) {
        const int type = status & 0xF0;
        return type == 0xC0 || type == 0xD0 ? 1 : 2;
    }
    switch (status) {
        case 0xF1:  // time code quarter frame
        case 0xF3:  // song select
            return 1;
        case 0xF2:  // song position
            return 2;
        default:
            return 0;
    }
}

// Overwrites current_, so feed deals with an unfinished message first; needed excludes the status
// byte and is not used for system exclusive.
void MidiParser::begin(MidiMessage::Kind kind, std::uint8_t status, int needed, bool running) {
    current_.kind = kind;
    current_.bytes.assign(1, status);
    current_.runningStatus = running;
    needed_ = needed;
    inMessage_ = true;
}

}  // namespace machine::audio
