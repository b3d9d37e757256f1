// A video::Screen that draws nothing and logs every call as a line of text, for tests
// of what the screens draw and in which order.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "video/Screen.h"

namespace testsupport {

inline const char* pictureName(video::Picture picture) {
    switch (picture) {
        case video::Picture::logo:
            return "logo";
        case video::Picture::title:
            return "title";
        case video::Picture::galaxy:
            return "galaxy";
        case video::Picture::frames:
            return "frames";
    }
    return "?";
}

// Logs every drawing call as a line of text; glyphs drawn one after the other at the
// 12-pixel advance are joined into one "text x y codes..." line.
class RecordingScreen : public video::Screen {
  public:
    void initDisplay() override {}
    void flipPages() override { log("flip"); }
    void drawPicture(video::Picture picture) override {
        log(std::string("picture ") + pictureName(picture));
    }
    void drawPortrait(int bank, int k) override { log(line("portrait", {bank, k})); }
    void setDrawColour(std::uint8_t c) override { log(line("colour", {c})); }
    void endDrawColour() override { log("end colour"); }
    void drawHLine(std::int16_t x1, std::int16_t x2, std::int16_t y) override {
        log(line("hline", {x1, x2, y}));
    }
    void drawVLine(std::int16_t x, std::int16_t y1, std::int16_t y2) override {
        log(line("vline", {x, y1, y2}));
    }
    void fillRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                  std::uint8_t c) override {
        log(line("fill", {x, y, w, h, c}));
    }
    void frameRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                   std::uint8_t c) override {
        log(line("frame", {x, y, w, h, c}));
    }
    void drawGlyph(std::int16_t x, std::int16_t y, std::uint8_t code) override {
        if (textOpen_ && x == nextX_ && y == textY_) {
            calls.back() += " " + std::to_string(code);
        } else {
            log(line("text", {x, y, code}));
            textOpen_ = true;
            textY_ = y;
        }
        nextX_ = x + 12;
    }
    const video::ScreenColours& colours() const override { return coloursUsed; }
    bool drawingPageSurvivesFlip() const override { return survivesFlip; }

    static std::string line(std::string_view op, std::initializer_list<int> args) {
        std::string s(op);
        for (const int a : args) s += " " + std::to_string(a);
        return s;
    }

    std::vector<std::string> calls;
    video::ScreenColours coloursUsed{9, 0, 15};
    bool survivesFlip = false;

  private:
    void log(std::string call) {
        calls.push_back(std::move(call));
        textOpen_ = false;
    }
    bool textOpen_ = false;
    int nextX_ = 0, textY_ = 0;
};

}  // namespace testsupport
