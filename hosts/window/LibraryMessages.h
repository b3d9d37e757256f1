// The sound and window libraries print lines of their own on standard error ("ALSA lib
// pcm.c:...", SDL's log, libpulse's warnings) before they return what failed; the host
// says what matters of it in one line of its own.
#pragma once

namespace hosts {

// Keeps those lines off the terminal from now on. A player's own PULSE_LOG_FILE or
// PULSE_LOG_SYSLOG still decides where libpulse's go.
void keepLibraryMessagesOff();

// libasound's lines alone (the MIDI port opens the sequencer before any window).
void keepAlsaLinesOff();

// Standard error leads nowhere while one lives: around a call whose libraries write what
// they then return as an error, and have no way to be told not to (libwayland's lines
// while SDL looks for a display, when there is none).
class StandardErrorMuted {
  public:
    StandardErrorMuted();
    ~StandardErrorMuted();
    StandardErrorMuted(const StandardErrorMuted&) = delete;
    StandardErrorMuted& operator=(const StandardErrorMuted&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace hosts
