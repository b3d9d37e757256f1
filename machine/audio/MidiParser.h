// Splits a MIDI byte stream into messages as a receiver does: running status, system
// exclusive data up to its end byte, real-time bytes anywhere, stray data bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace machine::audio {

struct MidiMessage {
    enum class Kind {
        channel,   // 0x80-0xEF with its data bytes
        sysEx,     // 0xF0, the data, and 0xF7 when the message ended with it
        common,    // 0xF1-0xF7 with its data bytes
        realTime,  // one byte 0xF8-0xFF
        stray,     // bytes that belong to no complete message
    };
    Kind kind = Kind::channel;
    // The message's bytes; for a channel message under running status the status byte
    // is included here although it did not come on the line.
    std::vector<std::uint8_t> bytes;
    // A channel message whose status byte did not come on the line.
    bool runningStatus = false;
};

class MidiParser {
  public:
    // Feeds one byte and calls emit(const MidiMessage&) for every message it ends: a
    // status byte may cut short an unfinished message (which comes out as `stray`, or
    // as a system exclusive message without its end byte). A real-time byte inside
    // another message comes out at once and leaves that message going on.
    template <class Emit>
    void feed(std::uint8_t byte, Emit&& emit);

    static int dataBytes(std::uint8_t status);
    // A message has begun and is not complete yet.
    bool inMessage() const { return inMessage_; }

  private:
    void begin(MidiMessage::Kind kind, std::uint8_t status, int needed, bool running);

    std::uint8_t runningStatus_ = 0;  // 0: none
    MidiMessage current_;
    bool inMessage_ = false;
    int needed_ = 0;
};

template <class Emit>
void MidiParser::feed(std::uint8_t byte, Emit&& emit) {
    using Kind = MidiMessage::Kind;
    if (byte >= 0xF8) {
        emit(MidiMessage{Kind::realTime, {byte}, false});
        return;
    }
    if (byte < 0x80) {
        if (inMessage_) {
            current_.bytes.push_back(byte);
            if (current_.kind != Kind::sysEx && --needed_ == 0) {
                inMessage_ = false;
                emit(current_);
            }
        } else if (runningStatus_ != 0) {
            begin(Kind::channel, runningStatus_, dataBytes(runningStatus_), true);
            feed(byte, emit);
        } else {
            emit(MidiMessage{Kind::stray, {byte}, false});
        }
        return;
    }
    if (inMessage_) {
        inMessage_ = false;
        if (current_.kind == Kind::sysEx) {
            if (byte == 0xF7) {
                current_.bytes.push_back(byte);
                emit(current_);
                return;
            }
            emit(current_);  // ended by another status byte, without its end byte
        } else {
            MidiMessage left{Kind::stray, current_.bytes, false};
            if (current_.runningStatus) left.bytes.erase(left.bytes.begin());
            if (!left.bytes.empty()) emit(left);
        }
    }
    if (byte < 0xF0) {
        runningStatus_ = byte;
        begin(Kind::channel, byte, dataBytes(byte), false);
        return;
    }
    runningStatus_ = 0;  // system messages cancel running status
    if (byte == 0xF0) {
        begin(Kind::sysEx, byte, 0, false);
    } else if (dataBytes(byte) == 0) {
        emit(MidiMessage{Kind::common, {byte}, false});
    } else {
        begin(Kind::common, byte, dataBytes(byte), false);
    }
}

}  // namespace machine::audio
