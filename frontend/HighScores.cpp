#include "frontend/HighScores.h"

#include <algorithm>
#include <optional>
#include <span>

#include "machine/Unwinding.h"

namespace frontend {

namespace {

using records::entryScore;
using records::kGlyphEnd;
using records::kNameBytes;
using records::kScoreEntryBytes;
using records::kScoreRows;
using records::ScoreEntry;
using records::setEntryScore;

constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kMaxNameGlyphs = 8;

constexpr std::int16_t kNameFieldX = 108;
constexpr std::int16_t kNameFieldY = 110;
constexpr std::int16_t kNameFieldWidth = 96;  // 8 glyphs of 12 pixels
constexpr std::int16_t kNameFieldHeight = 12;

constexpr std::int16_t kTableNameX = 60;
constexpr std::int16_t kTableScoreX = 180;
constexpr std::int16_t kTableFirstRowY = 70;
constexpr std::int16_t kTableRowStepY = 20;
constexpr std::int16_t kShownScoreX = 128;
constexpr std::int16_t kShownScoreY = 170;

// The glyph code a typed character stores, or none.
std::optional<std::uint8_t> glyphForCharacter(std::uint8_t c) {
    if (c == ' ') return video::kGlyphBlank;
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 20);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 20);
    return std::nullopt;
}

// A name is its 9 bytes, whether or not an 0xFF ends it within them.
video::GlyphString nameOf(std::span<const std::uint8_t, kScoreEntryBytes> entry) {
    return entry.first<kNameBytes>();
}

}  // namespace

int bubbleSixRows(SixRows& rows) {
    std::size_t pendingAt = rows.size() - 1;
    for (std::size_t pass = 0; pass < kScoreRows; ++pass) {
        for (std::size_t lower = rows.size() - 1; lower > pass; --lower) {
            const std::size_t upper = lower - 1;
            if (entryScore(rows[lower]) <= entryScore(rows[upper])) continue;
            std::swap(rows[lower], rows[upper]);
            if (pendingAt == lower) {
                pendingAt = upper;
            } else if (pendingAt == upper) {
                pendingAt = lower;
            }
        }
    }
    return static_cast<int>(pendingAt) + 1;
}

SixRows HighScores::rowsWithPending() const {
    SixRows rows;
    for (int r = 1; r <= static_cast<int>(kScoreRows); ++r) {
        const auto row = run_.scoreTable.row(r);
        std::copy(row.begin(), row.end(), rows[static_cast<std::size_t>(r - 1)].begin());
    }
    rows[kScoreRows] = pendingEntry_;
    return rows;
}

int HighScores::rowAfterInsertion() const {
    SixRows rows = rowsWithPending();
    return bubbleSixRows(rows);
}

void HighScores::insertPendingEntry() {
    SixRows rows = rowsWithPending();
    bubbleSixRows(rows);
    for (int r = 1; r <= static_cast<int>(kScoreRows); ++r) {
        const ScoreEntry& entry = rows[static_cast<std::size_t>(r - 1)];
        std::copy(entry.begin(), entry.end(), run_.scoreTable.row(r).begin());
    }
    pendingEntry_ = rows[kScoreRows];
}

void HighScores::runHighScores() {
    const std::uint16_t lastScore = run_.runParams.lastScore;
    // The insertion may leave a lower score in the pending entry; the player's own
    // score is what the table screen shows.
    const std::uint16_t shownScore = lastScore;
    setEntryScore(pendingEntry_, lastScore);

    if (lastScore >= entryScore(run_.scoreTable.row(kScoreRows))) {
        if (lastScore == 0) return;
        if (rowAfterInsertion() <= static_cast<int>(kScoreRows)) {
            try {
                enterName();
            } catch (const machine::StopRequested&) {
                // A stop (the window closed, a signal, a break key) ends the entry as
                // Enter would, so the score and the name typed so far are kept; the run
                // then shuts down in order.
                insertPendingEntry();
                throw;
            }
            insertPendingEntry();
            run_.timer.waitTicks(30);
        } else {
            // A tie with the last row stays below it and would be dropped, so the player
            // is not asked for a name that cannot be kept. The table still goes through
            // the insertion, which leaves it sorted as the entry would have.
            insertPendingEntry();
        }
    }
    showTable(shownScore);
}

void HighScores::enterName() {
    video::Screen& screen = run_.screen;
    screen.drawPicture(video::Picture::galaxy);
    drawNameBox();
    screen.flipPages();
    screen.drawPicture(video::Picture::galaxy);
    drawNameBox();

    std::fill_n(pendingEntry_.begin(), kNameBytes, kGlyphEnd);
    nameCursor_ = 0;
    for (;;) {
        // Every pass redraws the field and flips, also after an ignored key, so both
        // pages keep showing the current name.
        drawNameField();
        screen.flipPages();
        const std::uint8_t c = run_.keyboard.readChar();
        if (c == kEnter) return;
        if (c == 0) {
            // A key without a character (cursor and function keys) comes as 0 and then
            // its scan code, already queued. Neither half types anything.
            run_.keyboard.readChar();
            continue;
        }
        typeIntoName(c);
    }
}

void HighScores::typeIntoName(std::uint8_t c) {
    if (c == kBackspace) {
        if (nameCursor_ > 0) {
            --nameCursor_;
            pendingEntry_[nameCursor_] = kGlyphEnd;
        }
        return;
    }
    if (nameCursor_ == kMaxNameGlyphs) return;
    if (const auto code = glyphForCharacter(c)) {
        pendingEntry_[nameCursor_] = *code;
        ++nameCursor_;
    }
}

void HighScores::drawNameField() {
    video::Screen& screen = run_.screen;
    screen.fillRect(kNameFieldX, kNameFieldY, kNameFieldWidth, kNameFieldHeight,
                    screen.colours().nameBox);
    screen.drawGlyphString(kNameFieldX, kNameFieldY, nameOf(pendingEntry_));
}

void HighScores::drawNameBox() {
    video::Screen& screen = run_.screen;
    screen.fillRect(44, 60, 216, 72, screen.colours().nameBox);
    screen.frameRect(45, 61, 214, 69, screen.colours().outline);
    screen.drawGlyphString(64, 70, run_.messages.namePrompt1);
    screen.drawGlyphString(60, 90, run_.messages.namePrompt2);
}

void HighScores::drawScore(std::int16_t x, std::int16_t y, std::uint16_t score) {
    video::DigitBuffer digits;
    video::formatDigits(score, std::span(digits.codes).first(5));
    run_.screen.drawGlyphString(x, y, digits.text());
}

void HighScores::showTable(std::uint16_t shownScore) {
    video::Screen& screen = run_.screen;
    screen.drawPicture(video::Picture::galaxy);
    screen.flipPages();
    screen.drawPicture(video::Picture::galaxy);
    for (int r = 1; r <= static_cast<int>(kScoreRows); ++r) {
        const auto row = run_.scoreTable.row(r);
        const auto y = static_cast<std::int16_t>(kTableFirstRowY + (r - 1) * kTableRowStepY);
        screen.drawGlyphString(kTableNameX, y, nameOf(row));
        drawScore(kTableScoreX, y, entryScore(row));
    }
    drawScore(kShownScoreX, kShownScoreY, shownScore);
    run_.timer.waitTicks(5);
    screen.flipPages();
    run_.timer.waitTicks(25);
    run_.mouse.waitForPlayer();
}

}  // namespace frontend
