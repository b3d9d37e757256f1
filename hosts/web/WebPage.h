// The page the web host runs in, as the host sees it: its canvas, its input, its Web
// Audio, its storage and its own screens between two runs of the front-end. The other side
// is hosts/web/page/frontend-page.js; calls that wait for the page (a sleep that input
// may end, the storage, a screen the player leaves by a click) return to the browser
// meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/core/AudioOutput.h"
#include "hosts/core/PictureView.h"
#include "machine/audio/MidiSink.h"

namespace hosts::web {

// One input event from the page, as it queued it.
struct PageInput {
    enum Kind { key = 1, pointer = 2, button = 3, stick = 4, stickButton = 5, stickPresent = 6 };
    int kind = 0;
    int a = 0, b = 0, c = 0;  // key: make, extended, down; pointer: x, y (CSS pixels of the
                              // picture's box); button: which, down; stick: x, y (-100..100);
                              // stickButton: which, down; stickPresent: present
};

// The page's own query parameter `name`, or "" (?script=NAME&files=A,B ...).
std::string pageParameter(const char* name);

// The size of the box the picture is fitted into, in CSS pixels.
struct PageSize {
    int width = 0, height = 0;
};
PageSize pictureBoxSize();
// Puts the canvas at `r` in that box and shows it.
void placePicture(const ViewRect& r);
// Draws the 320 x 200 picture, 4 bytes a pixel in R, G, B, A order.
void drawPicture(const std::uint8_t* rgba);

// At the start of a run: a gamepad is plugged in (it is the machine's stick A from the
// start). Its stick and buttons come with the first look at the input.
bool gamepadAtStart();
// Takes what the page queued since the last call.
std::vector<PageInput> takeInput();
// Sleeps up to `us`, returning to the browser; true when input ended it earlier.
bool sleepUnlessInput(std::int64_t us);
// The page's clock, in microseconds.
std::int64_t pageClockUs();

// The game folder /game kept in the page's storage (IndexedDB): loads what it holds.
// False with the reason when the browser refuses it; the folder then lives in memory.
bool openStorage(std::string& why);
// Writes the folder back to the storage (a refused storage: nothing).
void saveStorage();
// The files the player loaded (param.dat, score.dat) into `folder`, and into the storage.
void placeLoadedFiles(const std::string& folder);
// A line on the page (empty: none).
void sayOnPage(const std::string& line);

// The files a test hands the page: fetched from beside the page into `folder`.
bool fetchFiles(const std::string& names, const std::string& folder);
// The run is over: the test may read `captureFolder` and the exit code.
void reportTestRun(int code, const std::string& captureFolder);

// The stand-in game's screen: says who was chosen and the score; the player goes on.
void showStandIn(const std::string& text);
// The stopped screen: the player starts again.
void showStopped(const std::string& text);

// The MIDI interface's output on the first output the browser's Web MIDI grants the page
// (asked for when the page loads): null while there is none. Bytes go out as they are
// sent, whole messages at a time; system exclusive messages, which need a permission of
// their own, are left out.
machine::audio::MidiSink* webMidiOutput();

// Web Audio through the page: null when the browser has none.
std::unique_ptr<AudioOutput> openWebAudio();

}  // namespace hosts::web
