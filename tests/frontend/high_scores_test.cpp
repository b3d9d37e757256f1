#include "frontend/HighScores.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "frontend/Program.h"
#include "machine/MouseDriver.h"
#include "machine/Unwinding.h"
#include "tests/support/RecordingScreen.h"
#include "tests/support/TestMachine.h"

namespace {

using records::ScoreEntry;

using testsupport::RecordingScreen;

std::string text(int x, int y, video::GlyphString codes) {
    std::string s = "text " + std::to_string(x) + " " + std::to_string(y);
    for (const auto c : codes) {
        if (c == 0xFF) break;
        s += " " + std::to_string(c);
    }
    return s;
}

// " d d d d d", five digits with leading zeros.
std::string digitsOf(unsigned value) {
    std::string s;
    for (unsigned place = 10000; place >= 1; place /= 10)
        s += " " + std::to_string(value / place % 10);
    return s;
}

ScoreEntry entry(std::vector<std::uint8_t> name, std::uint16_t score) {
    ScoreEntry e = records::emptyScoreEntry();
    std::copy(name.begin(), name.end(), e.begin());
    records::setEntryScore(e, score);
    return e;
}

// One glyph name per row (A, B, C, ...) so rows can be told apart after sorting.
records::ScoreTable tableOf(std::initializer_list<std::uint16_t> scores) {
    records::ScoreTable t;
    int r = 1;
    for (const auto s : scores) {
        const ScoreEntry e = entry({static_cast<std::uint8_t>(19 + r)}, s);
        std::copy(e.begin(), e.end(), t.row(r).begin());
        ++r;
    }
    return t;
}

// Name glyph and score of each row.
std::vector<std::pair<int, int>> rowsOf(const records::ScoreTable& t) {
    std::vector<std::pair<int, int>> rows;
    for (int r = 1; r <= 5; ++r) rows.emplace_back(t.row(r)[0], records::entryScore(t.row(r)));
    return rows;
}

struct Stroke {
    std::uint8_t make;
    bool shift = false;
};

// '\b' Backspace, '\n' Enter, '\x1b' Esc, '^' key pad 8 (Up without Num Lock: a key
// without a character), others as typed on a US keyboard.
std::vector<Stroke> strokesFor(std::string_view typed) {
    static constexpr std::string_view kRows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr std::uint8_t kRowStart[3] = {0x10, 0x1E, 0x2C};
    static constexpr std::pair<char, Stroke> kOthers[] = {
        {'\b', {0x0E}}, {'\n', {0x1C}}, {'\x1b', {0x01}}, {'^', {0x48}},
        {' ', {0x39}},  {'0', {0x0B}},  {'-', {0x0C}},    {'.', {0x34}}};
    std::vector<Stroke> out;
    for (const char c : typed) {
        if (c >= '1' && c <= '9') {
            out.push_back({static_cast<std::uint8_t>(0x02 + c - '1')});
            continue;
        }
        for (const auto& [character, stroke] : kOthers) {
            if (character == c) out.push_back(stroke);
        }
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        for (int row = 0; row < 3; ++row) {
            const auto at = kRows[row].find(lower);
            if (at != std::string_view::npos) {
                out.push_back({static_cast<std::uint8_t>(kRowStart[row] + at), lower != c});
            }
        }
    }
    return out;
}

class HighScoresTest : public testing::Test {
  protected:
    void SetUp() override {
        program.timer.installTimer();
        program.joysticks.startInput();
        program.runParams.inputDevice = 0;  // the mouse: a held button leaves the table
        tm.mouseDriver().setButton(0, true);
        // A run that waits for input that never comes ends here instead of hanging.
        tm.host.schedule(machine::msToClocks(120'000), [this] { tm.requestStop(); });
    }

    // Types the keys, 80 ms apart, starting 100 ms from now.
    void type(std::string_view typed) {
        machine::Clocks at = tm.pc.now() + machine::msToClocks(100);
        for (const Stroke& s : strokesFor(typed)) {
            // Shift goes down and up apart from the key: one byte from the keyboard
            // at a time.
            if (s.shift) tm.host.schedule(at, [this] { tm.key(0x2A, true); });
            tm.host.schedule(at + machine::msToClocks(10), [this, s] { tm.key(s.make, true); });
            tm.host.schedule(at + machine::msToClocks(40), [this, s] { tm.key(s.make, false); });
            if (s.shift) {
                tm.host.schedule(at + machine::msToClocks(50), [this] { tm.key(0x2A, false); });
            }
            at += machine::msToClocks(80);
        }
    }

    std::size_t count(std::string_view call) const {
        return static_cast<std::size_t>(std::count(screen.calls.begin(), screen.calls.end(), call));
    }

    testsupport::TestMachine tm;
    RecordingScreen screen;
    frontend::Program program{tm.pc, screen};
};

TEST(BubbleSixRowsTest, SortsDescendingKeepingEqualScoresInOrder) {
    struct Case {
        std::vector<int> scores;  // rows 1..6, row 6 the newcomer
        std::vector<int> sortedOrigins;
        int newcomerRow;
    };
    const Case cases[] = {
        // A tie goes below the old entry: 500 becomes row 4, 100 drops out.
        {{900, 700, 500, 300, 100, 500}, {1, 2, 3, 6, 4, 5}, 4},
        {{900, 700, 500, 300, 100, 901}, {6, 1, 2, 3, 4, 5}, 1},
        {{900, 700, 500, 300, 100, 50}, {1, 2, 3, 4, 5, 6}, 6},
        {{900, 700, 500, 300, 100, 100}, {1, 2, 3, 4, 5, 6}, 6},
        // Any order comes out sorted.
        {{100, 300, 900, 0, 700, 500}, {3, 5, 6, 2, 1, 4}, 3},
        // Unsigned scores: 65535 is the best.
        {{40000, 1, 1, 1, 1, 65535}, {6, 1, 2, 3, 4, 5}, 1},
    };
    for (const Case& c : cases) {
        frontend::SixRows rows;
        for (std::size_t i = 0; i < 6; ++i) {
            rows[i] =
                entry({static_cast<std::uint8_t>(i + 1)}, static_cast<std::uint16_t>(c.scores[i]));
        }
        EXPECT_EQ(frontend::bubbleSixRows(rows), c.newcomerRow) << c.scores[5];
        std::vector<int> origins;
        for (const auto& r : rows) origins.push_back(r[0]);
        EXPECT_EQ(origins, c.sortedOrigins) << c.scores[5];
    }
}

TEST_F(HighScoresTest, InsertionMovesWholeEntriesAndKeepsTheDroppedOneAside) {
    program.scoreTable = tableOf({900, 700, 500, 300, 100});
    program.highScores.pendingEntry() = entry({30, 31, 32, 33, 34, 35, 36, 37}, 500);
    program.highScores.insertPendingEntry();
    EXPECT_EQ(
        rowsOf(program.scoreTable),
        (std::vector<std::pair<int, int>>{{20, 900}, {21, 700}, {22, 500}, {30, 500}, {23, 300}}));
    const auto row4 = program.scoreTable.row(4);
    EXPECT_EQ(std::vector<std::uint8_t>(row4.begin(), row4.begin() + 9),
              (std::vector<std::uint8_t>{30, 31, 32, 33, 34, 35, 36, 37, 0xFF}));
    EXPECT_EQ(program.highScores.pendingEntry()[0], 24);
    EXPECT_EQ(records::entryScore(program.highScores.pendingEntry()), 100);
}

TEST_F(HighScoresTest, NameEntryConvertsTypedCharacters) {
    struct Case {
        std::string_view typed;  // Enter is added
        std::vector<std::uint8_t> name;
    };
    const Case cases[] = {
        {"", {}},
        {"aA", {20, 20}},
        {"zZ", {45, 45}},
        {"9", {9}},
        {"0 1", {0, 19, 1}},
        {"ab\bc", {20, 22}},
        {"\b\ba", {20}},
        {"abcdefghi", {20, 21, 22, 23, 24, 25, 26, 27}},
        {"abcdefghi\bz", {20, 21, 22, 23, 24, 25, 26, 45}},
        // A Backspace that ends the name takes its glyph away: no later key covers it.
        {"a\b", {}},
        {"ab\b", {20}},
        {"abcdefghi\b\b", {20, 21, 22, 23, 24, 25}},
        // Keys without a character type nothing, nor does their scan code (0x48 would
        // otherwise be read as "H"); punctuation and Esc are ignored.
        {"a^b", {20, 21}},
        {"-.\x1b", {}},
    };
    for (const Case& c : cases) {
        screen.calls.clear();
        type(std::string(c.typed) + "\n");
        program.highScores.enterName();
        std::vector<std::uint8_t> expected = c.name;
        expected.resize(9, 0xFF);
        const ScoreEntry& e = program.highScores.pendingEntry();
        EXPECT_EQ(std::vector<std::uint8_t>(e.begin(), e.begin() + 9), expected) << c.typed;
        // The field is drawn and shown again after every key, the ignored ones included.
        const std::size_t keys = strokesFor(c.typed).size();
        EXPECT_EQ(count("fill 108 110 96 12 9"), keys + 1) << c.typed;
        EXPECT_EQ(count("flip"), keys + 2) << c.typed;
    }
}

// A Backspace held down repeats (the keyboard's typematic: after 500 ms, then about 11
// a second) until Enter is pressed, which the keyboard repeats instead; the Backspace let
// go only after Enter types nothing more, so the table that follows waits for the player.
TEST_F(HighScoresTest, AHeldBackspaceRepeatsUntilEnterEndsTheName) {
    program.scoreTable = tableOf({900, 700, 500, 300, 100});
    program.runParams.lastScore = 600;
    tm.mouseDriver().setButton(0, false);
    const machine::Clocks start = tm.pc.now();
    const auto at = [start](int ms) { return start + machine::msToClocks(ms); };
    type("abcd");                                               // done by 420 ms
    tm.host.schedule(at(600), [this] { tm.key(0x0E, true); });  // "d" goes
    // The first repeat at 1100 ms takes "c"; the next would come at 1192 ms.
    tm.host.schedule(at(1150), [this] { tm.key(0x1C, true); });
    tm.host.schedule(at(1270), [this] { tm.key(0x1C, false); });
    tm.host.schedule(at(1900), [this] { tm.key(0x0E, false); });
    tm.host.schedule(at(6000), [this] { tm.mouseDriver().setButton(0, true); });

    program.highScores.runHighScores();

    const auto row3 = program.scoreTable.row(3);
    EXPECT_EQ(
        std::vector<std::uint8_t>(row3.begin(), row3.end()),
        (std::vector<std::uint8_t>{20, 21, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x58, 2}));
    EXPECT_GE(tm.pc.now(), at(6000));  // the table stayed until the click
}

TEST_F(HighScoresTest, NameEntryShowsTheBoxOnBothPagesThenTheFieldAfterEachKey) {
    type("ab\n");
    program.highScores.enterName();
    const auto& m = program.messages;
    const std::vector<std::string> box = {"fill 44 60 216 72 9", "frame 45 61 214 69 0",
                                          text(64, 70, m.namePrompt1), text(60, 90, m.namePrompt2)};
    std::vector<std::string> expected = {"picture galaxy"};
    expected.insert(expected.end(), box.begin(), box.end());
    expected.push_back("flip");
    expected.push_back("picture galaxy");
    expected.insert(expected.end(), box.begin(), box.end());
    for (const std::string& name : {std::string(), std::string(" 20"), std::string(" 20 21")}) {
        expected.push_back("fill 108 110 96 12 9");
        if (!name.empty()) expected.push_back("text 108 110" + name);
        expected.push_back("flip");
    }
    EXPECT_EQ(screen.calls, expected);
    EXPECT_EQ(m.namePrompt1.size(), 16u);  // 15 glyphs and the 0xFF
    EXPECT_EQ(m.namePrompt2.size(), 17u);
}

TEST_F(HighScoresTest, NameBoxColoursComeFromTheScreen) {
    screen.coloursUsed = {2, 0, 3};  // the CGA build's
    program.highScores.drawNameBox();
    ASSERT_GE(screen.calls.size(), 2u);
    EXPECT_EQ(screen.calls[0], "fill 44 60 216 72 2");
    EXPECT_EQ(screen.calls[1], "frame 45 61 214 69 0");
}

TEST_F(HighScoresTest, QualifyingScoreTypesANameAndShowsTheSortedTable) {
    program.scoreTable = tableOf({900, 700, 500, 300, 100});
    program.runParams.lastScore = 500;
    type("Ab\n");
    program.highScores.runHighScores();

    EXPECT_EQ(
        rowsOf(program.scoreTable),
        (std::vector<std::pair<int, int>>{{20, 900}, {21, 700}, {22, 500}, {20, 500}, {23, 300}}));
    const auto row4 = program.scoreTable.row(4);
    EXPECT_EQ(row4[1], 21);
    EXPECT_EQ(row4[2], 0xFF);

    // The table screen follows the name entry's last flip.
    const auto tableStart =
        std::find(screen.calls.begin(), screen.calls.end(), "text 108 110 20 21");
    ASSERT_NE(tableStart, screen.calls.end());
    const std::vector<std::string> table(tableStart + 2, screen.calls.end());
    const std::vector<std::string> expected = {"picture galaxy",
                                               "flip",
                                               "picture galaxy",
                                               "text 60 70 20",
                                               "text 180 70 0 0 9 0 0",
                                               "text 60 90 21",
                                               "text 180 90 0 0 7 0 0",
                                               "text 60 110 22",
                                               "text 180 110 0 0 5 0 0",
                                               "text 60 130 20 21",
                                               "text 180 130 0 0 5 0 0",
                                               "text 60 150 23",
                                               "text 180 150 0 0 3 0 0",
                                               "text 128 170 0 0 5 0 0",
                                               "flip"};
    EXPECT_EQ(table, expected);
}

TEST_F(HighScoresTest, NonQualifyingScoreShowsTheTableAsRead) {
    // Unsorted, with a name of nine glyphs and no 0xFF: drawn from its 9 bytes only.
    program.scoreTable = tableOf({100, 900, 300, 700, 500});
    const ScoreEntry full = entry({20, 21, 22, 23, 24, 25, 26, 27, 28}, 100);
    std::copy(full.begin(), full.end(), program.scoreTable.row(1).begin());
    const auto before = program.scoreTable.image;
    program.runParams.lastScore = 42;
    tm.mouseDriver().setButton(0, false);
    const machine::Clocks leaveAt = tm.pc.now() + machine::msToClocks(5000);
    tm.host.schedule(leaveAt, [this] { tm.mouseDriver().setButton(0, true); });

    program.highScores.runHighScores();

    EXPECT_EQ(program.scoreTable.image, before);
    const std::vector<std::string> expected = {"picture galaxy",
                                               "flip",
                                               "picture galaxy",
                                               "text 60 70 20 21 22 23 24 25 26 27 28",
                                               "text 180 70 0 0 1 0 0",
                                               "text 60 90 21",
                                               "text 180 90 0 0 9 0 0",
                                               "text 60 110 22",
                                               "text 180 110 0 0 3 0 0",
                                               "text 60 130 23",
                                               "text 180 130 0 0 7 0 0",
                                               "text 60 150 24",
                                               "text 180 150 0 0 5 0 0",
                                               "text 128 170 0 0 0 4 2",
                                               "flip"};
    EXPECT_EQ(screen.calls, expected);
    // The screen stays until the player acts.
    EXPECT_GE(tm.pc.now(), leaveAt);
}

TEST_F(HighScoresTest, EnteringAtOnceStoresAnEmptyNameAndDrawsOnlyItsScore) {
    program.runParams.lastScore = 65535;
    type("\n");
    program.highScores.runHighScores();
    const auto row1 = program.scoreTable.row(1);
    EXPECT_EQ(std::vector<std::uint8_t>(row1.begin(), row1.end()),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF}));
    const auto at = std::find(screen.calls.begin(), screen.calls.end(), "text 180 70 6 5 5 3 5");
    ASSERT_NE(at, screen.calls.end());
    EXPECT_EQ(*(at - 1), "picture galaxy");  // no name text before it
    EXPECT_EQ(screen.calls.back(), "flip");
    EXPECT_EQ(*(screen.calls.end() - 2), "text 128 170 6 5 5 3 5");
}

TEST_F(HighScoresTest, ZeroScoreOnAnEmptyLastRowShowsNothing) {
    program.scoreTable = tableOf({900, 700, 500, 300, 0});
    const auto before = program.scoreTable.image;
    program.runParams.lastScore = 0;
    tm.mouseDriver().setButton(0, false);
    const machine::Clocks start = tm.pc.now();
    program.highScores.runHighScores();
    EXPECT_TRUE(screen.calls.empty());
    EXPECT_EQ(program.scoreTable.image, before);
    EXPECT_LT(tm.pc.now() - start, machine::msToClocks(20));  // no wait either
}

TEST_F(HighScoresTest, NameIsAskedOnlyWhenTheEntryWillBeKept) {
    struct Case {
        std::initializer_list<std::uint16_t> table;
        std::uint16_t lastScore;
        bool asksForName;
        std::vector<std::pair<int, int>> after;
    };
    const Case cases[] = {
        // A tie with row 5 stays in row 6 and would be dropped.
        {{900, 700, 500, 300, 100},
         100,
         false,
         {{20, 900}, {21, 700}, {22, 500}, {23, 300}, {24, 100}}},
        // Rows 4 and 5 out of order: the tie passes the lower row 4 and is kept.
        {{900, 700, 500, 100, 300},
         300,
         true,
         {{20, 900}, {21, 700}, {22, 500}, {24, 300}, {45, 300}}},
        // Below row 5: shown, not entered.
        {{900, 700, 500, 300, 100},
         99,
         false,
         {{20, 900}, {21, 700}, {22, 500}, {23, 300}, {24, 100}}},
        // Above zero everywhere, last score 0: shown, not entered.
        {{5, 4, 3, 2, 1}, 0, false, {{20, 5}, {21, 4}, {22, 3}, {23, 2}, {24, 1}}},
    };
    for (const Case& c : cases) {
        screen.calls.clear();
        program.scoreTable = tableOf(c.table);
        program.runParams.lastScore = c.lastScore;
        if (c.asksForName) type("z\n");
        program.highScores.runHighScores();
        EXPECT_EQ(count("fill 44 60 216 72 9") != 0, c.asksForName) << c.lastScore;
        EXPECT_EQ(rowsOf(program.scoreTable), c.after) << c.lastScore;
        // The table screen with the player's score is there in every case.
        ASSERT_GE(screen.calls.size(), 2u);
        EXPECT_EQ(screen.calls.end()[-2], "text 128 170" + digitsOf(c.lastScore));
    }
}

// A stop while the name is typed (the host's request: window closed or a signal; or
// Ctrl-C read by the character input) keeps the score with the name typed so far.
TEST(HighScoresStopTest, AStopDuringTheNameEntryKeepsTheTypedNameAndScore) {
    enum class Stop { host, ctrlC };
    for (const Stop stop : {Stop::host, Stop::ctrlC}) {
        testsupport::TestMachine tm;
        RecordingScreen screen;
        frontend::Program program{tm.pc, screen};
        program.timer.installTimer();
        program.joysticks.startInput();
        program.scoreTable = tableOf({900, 700, 500, 300, 100});
        program.runParams.lastScore = 600;
        // "Cd" typed, then "e" and the stop.
        machine::Clocks at = machine::msToClocks(100);
        for (const std::uint8_t make : {0x2E, 0x20, 0x12}) {
            tm.host.schedule(at, [&tm, make] { tm.key(make, true); });
            tm.host.schedule(at + machine::msToClocks(40), [&tm, make] { tm.key(make, false); });
            at += machine::msToClocks(80);
        }
        if (stop == Stop::host) {
            tm.host.schedule(at + machine::msToClocks(500), [&tm] { tm.requestStop(); });
        } else {
            tm.host.schedule(at, [&tm] { tm.key(0x1D, true); });
            tm.host.schedule(at + machine::msToClocks(10), [&tm] { tm.key(0x2E, true); });
        }
        EXPECT_THROW(program.highScores.runHighScores(), machine::StopRequested);
        EXPECT_EQ(rowsOf(program.scoreTable),
                  (std::vector<std::pair<int, int>>{
                      {20, 900}, {21, 700}, {22, 600}, {22, 500}, {23, 300}}));
        const auto row3 = program.scoreTable.row(3);
        EXPECT_EQ(std::vector<std::uint8_t>(row3.begin(), row3.begin() + 9),
                  (std::vector<std::uint8_t>{22, 23, 24, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        // The table screen is not shown: the run goes straight to its shut-down.
        EXPECT_EQ(std::count(screen.calls.begin(), screen.calls.end(), "text 60 70 20"), 0);
    }
}

}  // namespace
