// What the selection screen puts where: the frames, the portraits of the current
// character, the box around the chosen one and the captions.
#include <array>

#include "records/GameCounts.h"
#include "selection/SelectionScreen.h"

namespace selection {

namespace {

constexpr std::int16_t kPortraitTop = 36;
constexpr std::int16_t kPortraitBottom = 115;  // 80 rows
constexpr std::array<std::int16_t, records::kColumns> kPortraitLeft = {16, 120, 224};
constexpr std::int16_t kPortraitWidth = 80;

constexpr std::int16_t kCaptionHeight = 14;  // one glyph row

struct CaptionPlace {
    std::int16_t x, y, width;
};
constexpr CaptionPlace kTopCaption{124, 5, 72};
constexpr std::array<CaptionPlace, records::kColumns> kColumnCaptions = {
    CaptionPlace{20, 131, 72}, CaptionPlace{124, 131, 72}, CaptionPlace{228, 131, 72}};
constexpr CaptionPlace kBottomCaption{40, 157, 240};

// Column 1 or 2 as given; anything else is the last column, 3.
int columnSlot(int column) {
    return column >= 1 && column < records::kColumns ? column : records::kColumns;
}

}  // namespace

void SelectionScreen::drawFrames() {
    run_.screen.drawPicture(video::Picture::frames);
}

void SelectionScreen::drawPortraits() {
    for (int k = 1; k <= records::kColumns; ++k) run_.screen.drawPortrait(state_.currentBank, k);
}

void SelectionScreen::redrawPreviousColumn() {
    // The box lies on the portrait's outermost pixels, so the portrait alone erases it.
    run_.screen.drawPortrait(state_.currentBank, columnSlot(state_.previousColumn));
}

void SelectionScreen::drawHighlightBox() {
    video::Screen& screen = run_.screen;
    const int slot = columnSlot(run_.runParams.column);
    const std::int16_t left = kPortraitLeft[static_cast<std::size_t>(slot - 1)];
    const auto right = static_cast<std::int16_t>(left + kPortraitWidth - 1);
    screen.setDrawColour(screen.colours().highlight);
    screen.drawHLine(left, right, kPortraitTop);
    screen.drawHLine(left, right, kPortraitBottom);
    screen.drawVLine(left, kPortraitTop, kPortraitBottom);
    screen.drawVLine(right, kPortraitTop, kPortraitBottom);
    screen.endDrawColour();
}

void SelectionScreen::drawCaptions() {
    video::Screen& screen = run_.screen;
    const std::uint16_t character = run_.runParams.character;
    const std::size_t set = character >= 1 && character <= 4 ? character - 1u : 4u;
    const video::CaptionSet& captions = run_.messages.captions[set];
    const std::array<std::pair<CaptionPlace, video::GlyphString>, 5> texts = {{
        {kTopCaption, captions.top},
        {kColumnCaptions[0], captions.column1},
        {kColumnCaptions[1], captions.column2},
        {kColumnCaptions[2], captions.column3},
        {kBottomCaption, captions.bottom},
    }};
    // The clearing box removes the previous character's caption, whatever its length.
    for (int page = 0; page < 2; ++page) {
        if (page == 1) screen.flipPages();
        for (const auto& [place, text] : texts) {
            screen.fillRect(place.x, place.y, place.width, kCaptionHeight,
                            screen.colours().outline);
            screen.drawGlyphString(place.x, place.y, text);
        }
    }
}

}  // namespace selection
