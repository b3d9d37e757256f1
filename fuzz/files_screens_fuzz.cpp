// param.dat and score.dat of any length and content, then the high-score screen with keys
// typed into the name entry, and the selection screen until a quit key: a whole run of the
// real program on a test machine with the EGA screen.
//
// Input: byte 0 picks the length of param.dat (12 or more: no file), byte 1 that of
// score.dat (61 or more: no file), byte 2 the machine's devices; then the two files' bytes;
// then one byte per key event.
#include <array>
#include <cstddef>
#include <cstdint>

#include "frontend/Program.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/TestMachine.h"
#include "video/EgaScreen.h"

namespace {

struct Key {
    std::uint8_t make;
    bool extended;
};

// Letters, digits, the name entry's editing keys, the selection's direction, fire and quit
// keys, the shifts, and keys that type nothing or come as a zero and a scan code.
constexpr std::array<Key, 32> kKeys{{
    {0x1E, false}, {0x30, false}, {0x2C, false}, {0x10, false}, {0x02, false}, {0x0B, false},
    {0x0A, false}, {0x39, false}, {0x0E, false}, {0x1C, false}, {0x01, false}, {0x2A, false},
    {0x36, false}, {0x1D, false}, {0x38, false}, {0x48, false}, {0x50, false}, {0x4B, false},
    {0x4D, false}, {0x47, false}, {0x51, false}, {0x48, true},  {0x4D, true},  {0x1C, true},
    {0x1D, true},  {0x3B, false}, {0x0F, false}, {0x0C, false}, {0x2E, false}, {0x53, true},
    {0x35, true},  {0x46, true},
}};

constexpr machine::Clocks ms(std::uint64_t n) {
    return machine::msToClocks(n);
}

// Schedules the keys: each byte names a key (low 5 bits) and the gap before it (bits 5
// and 6); bit 7 leaves the key held down. Returns the time after the last one.
machine::Clocks scheduleKeys(testsupport::TestMachine& t, fuzzsupport::Bytes& in,
                             machine::Clocks at) {
    while (!in.empty()) {
        const std::uint8_t b = in.next();
        const Key key = kKeys[b & 0x1F];
        at += ms(20 + 40 * ((b >> 5) & 3));
        t.host.schedule(at, [&t, key] { t.key(key.make, true, key.extended); });
        if ((b & 0x80) == 0) {
            t.host.schedule(at + ms(30), [&t, key] { t.key(key.make, false, key.extended); });
        }
    }
    return at;
}

void tap(testsupport::TestMachine& t, machine::Clocks at, std::uint8_t make) {
    t.host.schedule(at, [&t, make] { t.key(make, true); });
    t.host.schedule(at + ms(40), [&t, make] { t.key(make, false); });
}

bool isStoredName(std::span<const std::uint8_t> name) {
    // A typed name: glyph codes 0..45, then 0xFF to the end of the field.
    bool ended = false;
    for (const std::uint8_t b : name) {
        if (b == 0xFF)
            ended = true;
        else if (ended || b > 45)
            return false;
    }
    return ended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::Bytes in({data, size});
    const std::uint8_t paramLength = in.next();
    const std::uint8_t scoreLength = in.next();
    const std::uint8_t devices = in.next();

    fuzzsupport::MemoryFolder folder;
    std::optional<std::vector<std::uint8_t>> param, score;
    if (paramLength < 12) {
        const auto bytes = in.take(paramLength);
        param.emplace(bytes.begin(), bytes.end());
        folder.files["param.dat"] = *param;
    }
    if (scoreLength < 61) {
        const auto bytes = in.take(scoreLength);
        score.emplace(bytes.begin(), bytes.end());
        folder.files["score.dat"] = *score;
    }

    machine::MachineConfig config = testsupport::TestMachine::defaultConfig();
    config.fileSystem = &folder;
    config.mouse = (devices & 1) != 0;
    config.stickA = (devices & 2) != 0;
    config.opl = (devices & 4) != 0;
    config.mpu = (devices & 8) != 0 ? machine::MpuState::present : machine::MpuState::absent;
    testsupport::TestMachine t(config);

    // The fuzzed keys, then Enter for a name entry still open, Space for the wait on the
    // table and Escape on the selection screen; the stop at the end ends whatever still
    // waits (a mouse-driven selection).
    machine::Clocks at = scheduleKeys(t, in, ms(300));
    tap(t, at += ms(200), 0x1C);
    tap(t, at += ms(1500), 0x39);
    tap(t, at += ms(1500), 0x01);
    t.host.schedule(at + ms(3000), [&t] { t.requestStop(); });

    video::EgaScreen screen(t.pc, data::egaArt());
    frontend::Program program(t.pc, screen);
    int code = -1;
    try {
        program.runFrontEnd();
    } catch (const machine::ProgramExit& exit) {
        code = exit.code;
    }

    fuzzsupport::require(code == 0 || code == 1, "exit code 0 or 1");
    const auto written = folder.file("param.dat");
    fuzzsupport::require(written && written->size() == 4, "param.dat holds 4 bytes");
    fuzzsupport::require((*written)[0] >= 1 && (*written)[0] <= 5, "character 1..5");
    fuzzsupport::require((*written)[1] >= 1 && (*written)[1] <= 3, "column 1..3");
    const std::uint8_t soundSetting = param && param->size() > 4 ? (*param)[4] : 0;
    fuzzsupport::require((*written)[3] == soundSetting, "soundSetting written back as read");

    const auto table = folder.file("score.dat");
    fuzzsupport::require(table && table->size() == records::kScoreTableBytes,
                         "score.dat holds 55 bytes");
    // What was read: the file over the default table.
    auto before = records::ScoreTable::defaultImage();
    if (score)
        std::copy_n(score->begin(), std::min<std::size_t>(score->size(), 55), before.begin());
    if (!param || param->empty()) {
        fuzzsupport::require(code == 1, "no param.dat: exit code 1");
        fuzzsupport::require(*written == std::vector<std::uint8_t>{1, 1, 0, 0},
                             "no param.dat: the default choice");
        fuzzsupport::require(std::equal(before.begin(), before.end(), table->begin()),
                             "no param.dat: the table as read");
        return 0;
    }
    // Every row is a row that was read or the new entry with the last score and a typed
    // name.
    const std::uint16_t lastScore = static_cast<std::uint16_t>(
        (param->size() > 1 ? (*param)[1] : 0) | (param->size() > 2 ? (*param)[2] << 8 : 0));
    int newRows = 0;
    for (std::size_t r = 0; r < records::kScoreRows; ++r) {
        const auto row = std::span(*table).subspan(r * 11, 11);
        bool old = false;
        for (std::size_t o = 0; o < records::kScoreRows && !old; ++o) {
            old = std::equal(row.begin(), row.end(),
                             before.begin() + static_cast<std::ptrdiff_t>(o * 11));
        }
        if (old) continue;
        ++newRows;
        fuzzsupport::require((row[9] | row[10] << 8) == lastScore, "a new row has the last score");
        fuzzsupport::require(isStoredName(row.first(9)), "a new row has a typed name");
    }
    fuzzsupport::require(newRows <= 1, "at most one new row");
    return 0;
}
