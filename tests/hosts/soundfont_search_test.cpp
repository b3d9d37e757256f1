// Where the host looks for the General MIDI SoundFont, what it accepts, and what it says.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/core/SoundFontSearch.h"
#include "tests/support/SoundFonts.h"

namespace {

namespace fs = std::filesystem;
using hosts::chooseSoundFont;
using hosts::SoundFontPlaces;

// Builds the four bytes with shifts, least significant first, so the result does not depend on the
// host's byte order. For example 0x0102 gives 02 01 00 00. The braces make a string of exactly
// four characters, zeros included.
std::string le32(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// A RIFF chunk is its id, the size of its data, then the data. The size leaves out the pad byte
// that keeps the next chunk on an even offset: five bytes of data give a size of 5 but take 8 + 5
// + 1 = 14 bytes.
std::string chunk(const std::string& id, const std::string& data) {
    std::string out = id + le32(static_cast<std::uint32_t>(data.size())) + data;
    if (data.size() % 2 != 0) out += '\0';
    return out;
}

// The smallest layout of a SoundFont: a RIFF "sfbk" form with its info, sample and
// preset lists, each preset chunk holding two records. `leaveOut` drops one chunk.
std::string soundFontBytes(const std::string& leaveOut = "") {
    // The number beside each id is the size of one record in bytes, so the phdr chunk below
    // carries 2 * 38 = 76 bytes, all zero.
    const std::vector<std::pair<std::string, std::size_t>> presetChunks = {
        {"phdr", 38}, {"pbag", 4},  {"pmod", 10}, {"pgen", 4}, {"inst", 22},
        {"ibag", 4},  {"imod", 10}, {"igen", 4},  {"shdr", 46}};
    std::string presets = "pdta";
    for (const auto& [id, record] : presetChunks) {
        if (id != leaveOut) presets += chunk(id, std::string(2 * record, '\0'));
    }
    // The length 4 is needed because the literal holds zero bytes: without it the string would end
    // after the first character. The bytes are two little-endian words, 2 and 1.
    std::string form = "sfbk" + chunk("LIST", "INFO" + chunk("ifil", std::string("\2\0\1\0", 4)));
    // Leaving out "sdta" drops the whole list and not just a chunk inside it, which is why it is
    // tested here and not in the loop above.
    if (leaveOut != "sdta") form += chunk("LIST", "sdta" + chunk("smpl", std::string(64, '\0')));
    form += chunk("LIST", presets);
    // The RIFF size counts from the form type onwards, so the file is 8 bytes longer than the size
    // says. A full font has a form of 480 bytes and a file of 488.
    return "RIFF" + le32(static_cast<std::uint32_t>(form.size())) + form;
}

// Gives each test a folder of its own under the system's temporary folder. The test's name is part
// of the path, so different tests of this fixture do not meet in one folder even when they run at
// the same time.
struct SoundFontFolders : ::testing::Test {
    SoundFontFolders() {
        root = fs::temp_directory_path() /
               ("soundfont-search-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before its destructor may have left under the same name; a
        // stray font there would change what the search finds.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~SoundFontFolders() override { fs::remove_all(root); }

    // Creates the parent folders as needed and replaces a file that is already there. The stream
    // is a temporary, closed at the end of its statement, so the bytes are written out before the
    // path is returned.
    fs::path write(const fs::path& relative, const std::string& bytes) {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The library's default, two fixed files, a system folder and the user's folder.
    SoundFontPlaces places() const {
        // These are only names: nothing is created here, and each test decides which of them exist
        // by calling write().
        return {
            {root / "library/default.sf2", root / "sf3/default-GM.sf3", root / "sf2/TimGM6mb.sf2"},
            {root / "share/soundfonts", root / "home/.local/share/soundfonts"}};
    }

    fs::path root;
};

// Each case lays out its files, searches without a named font and expects one path. In the third
// case 0.txt sorts first but has the wrong extension, and a.SF2 beats b.sf3, so the extension's
// case does not matter.
TEST_F(SoundFontFolders, TheFirstPlaceThatHasOneWins) {
    struct Case {
        const char* what;
        std::vector<std::string> present;  // relative to the root
        std::string chosen;
    };
    const std::vector<Case> cases = {
        {"the library's default first",
         {"library/default.sf2", "sf3/default-GM.sf3", "home/.local/share/soundfonts/a.sf2"},
         "library/default.sf2"},
        {"then the fixed files in order",
         {"sf2/TimGM6mb.sf2", "sf3/default-GM.sf3"},
         "sf3/default-GM.sf3"},
        {"then a system folder, by name",
         {"share/soundfonts/b.sf3", "share/soundfonts/a.SF2", "share/soundfonts/0.txt"},
         "share/soundfonts/a.SF2"},
        {"then the user's folder",
         {"home/.local/share/soundfonts/mine.sf3"},
         "home/.local/share/soundfonts/mine.sf3"},
    };
    for (const Case& c : cases) {
        // Fonts from the case before would otherwise still be found, such as the library's
        // default, which comes ahead of the rest. write() makes the root again.
        fs::remove_all(root);
        for (const std::string& file : c.present) write(file, soundFontBytes());
        const hosts::SoundFontChoice choice = chooseSoundFont(std::nullopt, places());
        EXPECT_EQ(choice.path, root / c.chosen) << c.what;
        EXPECT_EQ(choice.problem, "") << c.what;
    }
}

TEST_F(SoundFontFolders, DanglingLinksAndFoldersNamedLikeSoundFontsAreSkipped) {
    fs::create_directories(root / "sf3");
    // The target is never created, so the link is there as a folder entry but leads to no file.
    fs::create_symlink(root / "nowhere.sf2", root / "sf3/default-GM.sf3");
    // This folder sorts before b.sf2 and has a fitting extension, so a search going by name alone
    // would pick it.
    fs::create_directories(root / "share/soundfonts/a.sf2");
    const fs::path good = write("share/soundfonts/b.sf2", soundFontBytes());
    EXPECT_EQ(chooseSoundFont(std::nullopt, places()).path, good);
}

TEST_F(SoundFontFolders, NoneFoundSaysWhereItLookedAndThatTheMpuIsAbsent) {
    const hosts::SoundFontChoice choice = chooseSoundFont(std::nullopt, places());
    EXPECT_TRUE(choice.path.empty());
    EXPECT_NE(choice.problem.find("no General MIDI SoundFont found"), std::string::npos)
        << choice.problem;
    // The user's folder is the last place in the list, so finding it in the message shows that the
    // folders are reported and not just the fixed files.
    EXPECT_NE(choice.problem.find((root / "home/.local/share/soundfonts").string()),
              std::string::npos);
    EXPECT_NE(choice.problem.find("the MPU-401 counts as absent"), std::string::npos);
}

TEST_F(SoundFontFolders, AnUnloadableOrMissingSoundFontCountsAsNone) {
    // The first one found cannot be loaded: no later one stands in for it.
    write("sf3/default-GM.sf3", "junk\n");
    // A sound font in a later place: it would be chosen if the search went on past the junk file.
    write("home/.local/share/soundfonts/good.sf2", soundFontBytes());
    const hosts::SoundFontChoice found = chooseSoundFont(std::nullopt, places());
    EXPECT_TRUE(found.path.empty());
    EXPECT_EQ(found.problem, "cannot load SoundFont \"" + (root / "sf3/default-GM.sf3").string() +
                                 "\": it is not a SoundFont; the MPU-401 counts as absent");

    // A named one is taken or nothing is: the search does not go on.
    const fs::path junk = write("junk.sf2", "junk\n");
    // The good font in the user's folder is still there, so an empty path shows that a bad named
    // font does not fall back to the search.
    const hosts::SoundFontChoice named = chooseSoundFont(junk, places());
    EXPECT_TRUE(named.path.empty());
    EXPECT_NE(named.problem.find("cannot load SoundFont \"" + junk.string() + "\""),
              std::string::npos);

    // A named file that does not exist gets a message of its own, "not found", apart from "cannot
    // load" for one that exists but fails the check.
    const hosts::SoundFontChoice missing = chooseSoundFont(root / "gone.sf2", places());
    EXPECT_TRUE(missing.path.empty());
    EXPECT_EQ(missing.problem, "SoundFont \"" + (root / "gone.sf2").string() +
                                   "\" not found; the MPU-401 counts as absent");

    // This path is in none of the places, so only naming it can lead to it. The junk in sf3, which
    // stops a search, plays no part.
    const fs::path good = write("good.sf2", soundFontBytes());
    EXPECT_EQ(chooseSoundFont(good, places()).path, good);
}

TEST_F(SoundFontFolders, TheCheckNamesWhatIsWrong) {
    const std::string whole = soundFontBytes();
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;  // empty: accepted
    };
    // Each damaged font differs from the whole one in a single way, so the reason points at one
    // check. The cut one loses 10 of its 488 bytes and must report 478 of 488.
    const std::vector<Case> cases = {
        {"whole", whole, ""},
        {"text", "not a soundfont at all\n", "it is not a SoundFont"},
        {"another RIFF form", "RIFF" + le32(4) + "WAVE", "it is not a SoundFont"},
        {"cut short", whole.substr(0, whole.size() - 10),
         "it is cut short (" + std::to_string(whole.size() - 10) + " of " +
             std::to_string(whole.size()) + " bytes)"},
        {"no samples", soundFontBytes("sdta"), "it has no sample data"},
        {"a preset chunk missing", soundFontBytes("shdr"), "its preset data has no 'shdr' chunk"},
        {"empty", "", "it is not a SoundFont"},
    };
    for (const Case& c : cases) {
        const fs::path path = write("check.sf2", c.bytes);
        std::string reason;
        // An empty expected reason stands for acceptance, so the result and the text are checked
        // from the same field. An accepted file must leave the reason empty.
        EXPECT_EQ(hosts::checkSoundFont(path, reason), c.reason.empty()) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
    std::string reason;
    EXPECT_FALSE(hosts::checkSoundFont(root / "absent.sf2", reason));
    EXPECT_EQ(reason, "it cannot be read");

    // Depends on the host: where no installed font is found the path is empty and this part is
    // passed over.
    const fs::path debian = testsupport::installedSoundFont();
    if (!debian.empty()) {
        EXPECT_TRUE(hosts::checkSoundFont(debian, reason)) << reason;
    }
}

// Compares lists of paths only, so none of these files or folders has to exist on the host.
TEST(SoundFontPlaces, FollowTheLibraryDebianAndTheXdgFolders) {
    hosts::SoundFontEnvironment environment;
    environment.home = "/home/pilot";
    environment.libraryDefault = "/opt/synth/default.sf2";
    const SoundFontPlaces defaults = hosts::soundFontPlaces(environment);
    EXPECT_EQ(defaults.files,
              (std::vector<fs::path>{
                  "/opt/synth/default.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
                  "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                  "/usr/share/sounds/sf2/FluidR3_GM.sf2"}));
    EXPECT_EQ(defaults.folders,
              (std::vector<fs::path>{"/usr/local/share/soundfonts", "/usr/share/soundfonts",
                                     "/home/pilot/.local/share/soundfonts"}));

    // The library's default named again is not searched twice; XDG folders replace the
    // defaults, and relative entries are ignored.
    environment.libraryDefault = "/usr/share/sounds/sf3/default-GM.sf3";
    // Three entries: an absolute one, a relative one and the empty one after the last colon. Only
    // the first yields a folder.
    environment.dataDirs = "/srv/share:relative/share:";
    // This takes the place of .local/share under the home folder, which is still set but no longer
    // used.
    environment.dataHome = "/data/pilot";
    const SoundFontPlaces set = hosts::soundFontPlaces(environment);
    // Four and not five: the library's default is the same path as the first fixed file and is
    // listed once, at the front.
    EXPECT_EQ(set.files.size(), 4u);
    EXPECT_EQ(set.files.front(), "/usr/share/sounds/sf3/default-GM.sf3");
    EXPECT_EQ(set.folders,
              (std::vector<fs::path>{"/srv/share/soundfonts", "/data/pilot/soundfonts"}));

    // Without HOME or XDG_DATA_HOME there is no user folder.
    const SoundFontPlaces homeless = hosts::soundFontPlaces({});
    EXPECT_EQ(homeless.folders,
              (std::vector<fs::path>{"/usr/local/share/soundfonts", "/usr/share/soundfonts"}));
    // With no library default given, just the four fixed files remain.
    EXPECT_EQ(homeless.files.size(), 4u);
}

}  // namespace
