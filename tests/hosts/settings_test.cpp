// The settings file: its keys reach the programs as their options, bad lines are
// reported and skipped, and the file is written whole.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>
#include <functional>
#include <sstream>

#include "hosts/Settings.h"
#include "hosts/core/HostOptions.h"

namespace {

using hosts::HostOptions;
using hosts::SettingUser;

// The front-end's options with this settings file and command line.
HostOptions optionsFrom(const char* settings, std::vector<std::string> commandLine = {}) {
    // Takes the way of a real start: the text becomes values, the values become the front-end's
    // arguments, and the option parser reads those together with the command line.
    const hosts::SettingsRead read = hosts::parseSettings(settings);
    // The message is only built when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(read.problems.empty()) << read.problems.front().message;
    std::vector<std::string> arguments =
        hosts::settingsAsArguments(read.values, SettingUser::frontEnd);
    // The command line goes after the file's arguments, so that a later option overrides an
    // earlier one. The other way round the file would win.
    arguments.insert(arguments.end(), commandLine.begin(), commandLine.end());
    const hosts::Result<HostOptions> parsed = hosts::parseHostOptions(arguments);
    EXPECT_TRUE(parsed) << parsed.error().message;
    // An ASSERT cannot be used in a function that returns a value, so a failed parse is reported
    // above and the test goes on with default options.
    return parsed ? *parsed : HostOptions{};
}

// Gives a test an empty folder of its own. The process id keeps runs at the same time apart, and
// the name keeps tests of one run apart. Whatever an earlier process with the same id left there
// is removed first.
std::filesystem::path freshFolder(const char* name) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("frontend-settings-" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string contents(const std::filesystem::path& path) {
    // Binary mode keeps the line ends as they are on disk, which the test of the written file
    // compares. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(Settings, EveryFrontEndKeyBecomesItsOption) {
    struct Case {
        const char* line;
        // Each case looks at just the option its line sets, so defaults of other options play no
        // part.
        std::function<bool(const HostOptions&)> holds;
    };
    // The spellings of yes and no are words, digits or any case, as in On and 1, and the X of a
    // size may be a capital. Spaces before a key and around the equals sign are optional. A #
    // after a space starts a comment, while the space inside the font's name stays.
    const Case cases[] = {
        {"fullscreen = yes", [](const HostOptions& o) { return o.fullscreen; }},
        {"fullscreen = On", [](const HostOptions& o) { return o.fullscreen; }},
        {"fullscreen = no", [](const HostOptions& o) { return !o.fullscreen; }},
        {"integer-scale = true", [](const HostOptions& o) { return o.integerScale; }},
        {"square-pixels = 1", [](const HostOptions& o) { return o.squarePixels; }},
        {"square-pixels = off", [](const HostOptions& o) { return !o.squarePixels; }},
        {"window-size = 1280X800",
         [](const HostOptions& o) {
             return o.windowSize == hosts::WindowSize{1280, 800};
         }},
        {"soundfont = /opt/sf2/My Font.sf2  # spaces inside stay",
         [](const HostOptions& o) { return o.soundFont == "/opt/sf2/My Font.sf2"; }},
        {"  midi-port=128:0", [](const HostOptions& o) { return o.midiPort == "128:0"; }},
        {"audio-latency = 25", [](const HostOptions& o) { return o.audioLatencyMs == 25; }},
        {"volume = 0", [](const HostOptions& o) { return o.volumePercent == 0; }},
        // The launcher's keys are not the front-end's options.
        {"cga = yes\ndir = /tmp", [](const HostOptions& o) { return !o.directory; }},
    };
    for (const Case& c : cases) {
        // optionsFrom also expects no problems, so the launcher's keys in the last case must be
        // known to the file's parser and yet give the front-end no argument.
        EXPECT_TRUE(c.holds(optionsFrom(c.line))) << c.line;
    }
}

TEST(Settings, TheCommandLineWins) {
    const char* file =
        "fullscreen = yes\nsquare-pixels = yes\nsoundfont = /a.sf2\nwindow-size = 800x600\n";
    // The file's yes arrives first as an argument and --no-fullscreen after it, so the later one
    // holds. The font and the size are overridden in the same way.
    const HostOptions o =
        optionsFrom(file, {"--no-fullscreen", "--soundfont", "/b.sf2", "--window-size", "640x480"});
    EXPECT_FALSE(o.fullscreen);
    EXPECT_TRUE(o.squarePixels);  // not named on the command line
    EXPECT_EQ(o.soundFont, "/b.sf2");
    EXPECT_EQ(o.windowSize, (hosts::WindowSize{640, 480}));
}

TEST(Settings, ABadLineIsReportedAndSkipped) {
    const hosts::SettingsRead read = hosts::parseSettings(
        "# comment\n"
        "fullscreen = yes\n"
        "just words\n"
        "volume = 111\n"
        "square-pixels = perhaps\n"
        "window-size = 100x100\n"
        "window-size = 640\n"
        "soundfont =\n"
        "integer-scale = on\r\n"
        "audio-latency = 5\n"
        "\xFF\x1B[2J = 1\n"
        "fullscreen = no\n");  // the last line of a key wins
    struct Expected {
        int line;
        const char* key;
        // A part of the message, looked for with find, so the rest of its wording may change
        // without breaking the test.
        const char* says;
    };
    const Expected expected[] = {{3, "", "key = value"},
                                 {4, "volume", "'111' is not a whole number from 0 to 100"},
                                 {5, "square-pixels", "'perhaps'"},
                                 {6, "window-size", "'100x100'"},
                                 {7, "window-size", "'640'"},
                                 {8, "soundfont", "no value"},
                                 // Out of the range the option takes: the run goes on.
                                 {10, "audio-latency", "'5' is not a whole number from 20 to 500"},
                                 // The file's bytes are quoted as they can be shown.
                                 {11, "", "unknown key '\\xFF\\x1B[2J'"}};
    // Ends the test when the counts differ, since the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(read.problems.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(read.problems[i].line, expected[i].line);
        EXPECT_EQ(read.problems[i].key, expected[i].key);
        EXPECT_NE(read.problems[i].message.find(expected[i].says), std::string::npos)
            << read.problems[i].message;
    }
    EXPECT_EQ(read.values, (hosts::SettingValues{{"fullscreen", "no"}, {"integer-scale", "yes"}}));
}

// The edges of the ranges a setting takes: the last value in, the first one out.
TEST(Settings, RangesHoldTheirEdges) {
    struct Case {
        const char* line;
        bool taken;
    };
    // Width and height are checked apart: 319x200 fails by its width alone and 320x199 by its
    // height alone, and likewise 16385 at the upper end.
    const Case cases[] = {
        {"audio-latency = 19", false},        {"audio-latency = 20", true},
        {"audio-latency = 500", true},        {"audio-latency = 501", false},
        {"window-size = 319x200", false},     {"window-size = 320x200", true},
        {"window-size = 320x199", false},     {"window-size = 16384x16384", true},
        {"window-size = 16385x16384", false}, {"window-size = 16384x16385", false},
    };
    for (const Case& c : cases) {
        const hosts::SettingsRead read = hosts::parseSettings(std::string(c.line) + "\n");
        // A line gives either one value or one problem, so a refused value must not also be
        // stored.
        EXPECT_EQ(read.values.size(), c.taken ? 1u : 0u) << c.line;
        EXPECT_EQ(read.problems.size(), c.taken ? 0u : 1u) << c.line;
    }
}

TEST(Settings, MissingUnreadableAndPresentFiles) {
    const auto folder = freshFolder("read");
    const auto missing = hosts::readSettingsFile(folder / "none");
    // A missing file is no error: the read succeeds with exists false and no values, as on a first
    // start.
    ASSERT_TRUE(missing) << missing.error().message;
    EXPECT_FALSE(missing->exists);
    EXPECT_TRUE(missing->values.empty());

    // Something that exists but cannot be read as a file is an error, unlike a missing file.
    std::filesystem::create_directory(folder / "a-folder");
    EXPECT_FALSE(hosts::readSettingsFile(folder / "a-folder"));

    const auto file = folder / "settings";
    // The stream is a temporary, so it is closed at the end of this statement and the text is on
    // disk before the read.
    std::ofstream(file) << "midi-port = 20:0\n";
    const auto present = hosts::readSettingsFile(file);
    ASSERT_TRUE(present) << present.error().message;
    EXPECT_EQ(present->values.at("midi-port"), "20:0");
#ifndef _WIN32               // a Windows file's mode says only whether it may be written
    if (::geteuid() != 0) {  // root reads a file whatever its mode
        // With no rights left the file still exists, so this must come back as an error and not as
        // a missing file. It can still be deleted, as that takes rights on its folder.
        std::filesystem::permissions(file, std::filesystem::perms::none);
        EXPECT_FALSE(hosts::readSettingsFile(file));
    }
#endif
}

TEST(Settings, FoldersFollowTheBaseDirectoryRules) {
    // An absolute base folder is used as it is, and the home folder is then not looked at.
    EXPECT_EQ(hosts::settingsFilePath("/x/cfg", "/home/p"), "/x/cfg/orbalon-frontend/settings");
    // A relative base is passed over, as is the empty one below, and the path falls back to
    // .config in the home folder.
    EXPECT_EQ(hosts::settingsFilePath("relative", "/home/p"),
              "/home/p/.config/orbalon-frontend/settings");
    EXPECT_EQ(hosts::settingsFilePath("", "/home/p"), "/home/p/.config/orbalon-frontend/settings");
    // With neither a base nor a home folder there is no place for the file, so no path comes back
    // instead of one relative to the current folder.
    EXPECT_EQ(hosts::settingsFilePath(nullptr, nullptr), std::nullopt);
    EXPECT_EQ(hosts::userDataFolder(nullptr, "/home/p"), "/home/p/.local/share/orbalon-frontend");
    EXPECT_EQ(hosts::userDataFolder("/d", "/home/p"), "/d/orbalon-frontend");
#ifdef _WIN32
    // A drive's path is absolute; one relative to a drive's current folder is not.
    EXPECT_EQ(hosts::settingsFilePath("C:\\Users\\p\\AppData\\Roaming", nullptr),
              "C:\\Users\\p\\AppData\\Roaming\\orbalon-frontend\\settings");
    // The base is passed over as relative, and without a home folder nothing is left to fall back
    // on.
    EXPECT_EQ(hosts::settingsFilePath("C:cfg", nullptr), std::nullopt);
#endif
}

TEST(Settings, PathsFromTheHomeFolder) {
    // Only a ~ that stands alone or before a slash means the home folder, and only in keys that
    // hold paths: ~user names somebody else's folder, and a MIDI port may begin with the same
    // characters.
    hosts::SettingValues values{{"soundfont", "~/sf2/a.sf2"},
                                {"dir", "~user/x"},
                                {"midi-port", "~/not-a-path"},
                                {"dosbox", "~/bin/dosbox"}};
    hosts::expandHome(values, "/home/p");
    EXPECT_EQ(values, (hosts::SettingValues{{"soundfont", "/home/p/sf2/a.sf2"},
                                            {"dir", "~user/x"},
                                            {"midi-port", "~/not-a-path"},
                                            {"dosbox", "/home/p/bin/dosbox"}}));
    // The ~ alone becomes the home folder without a slash at its end.
    hosts::SettingValues home{{"dir", "~"}};
    hosts::expandHome(home, "/home/p");
    EXPECT_EQ(home.at("dir"), "/home/p");
    // A file of the home folder named so on the command line keeps that spelling.
    hosts::takeArguments(home, {"--dir", "~/games"}, SettingUser::launcher);
    EXPECT_EQ(home.at("dir"), "~/games");
}

TEST(Settings, WriteSettingsChangesOnlyTheLinesOfWhatChanged) {
    const std::string file =
        "\xEF\xBB\xBF# mine\nsoundfont = ~/a.sf2 # good\nbogus = 1\nfullscreen = no\n";
    const hosts::SettingsRead read = hosts::parseSettings(file);
    EXPECT_TRUE(read.problems.size() == 1 && read.problems[0].line == 3) << "only bogus";
    // The values are expanded as a run would have them, so before holds /home/p/a.sf2 while the
    // file still says ~/a.sf2.
    hosts::SettingValues before = read.values;
    hosts::expandHome(before, "/home/p");
    hosts::SettingValues after = before;
    // The font is given again in its ~ form and fullscreen is turned on. --cga is the launcher's
    // option, so it adds nothing for the front-end.
    hosts::takeArguments(after, {"--soundfont", "~/a.sf2", "--fullscreen", "--cga"},
                         SettingUser::frontEnd);
    // The home folder is passed so that ~/a.sf2 and /home/p/a.sf2 count as the same value. The
    // font's line therefore keeps its spelling and its comment, the unknown key stays, and only
    // the fullscreen line is rewritten.
    EXPECT_EQ(hosts::updatedSettings(file, before, after, "/home/p"),
              "\xEF\xBB\xBF# mine\nsoundfont = ~/a.sf2 # good\nbogus = 1\nfullscreen = yes\n");
}

TEST(Settings, WrittenFileReadsBackAsTheRunsSettings) {
    hosts::SettingValues values{{"fullscreen", "yes"}, {"soundfont", "/a.sf2"}, {"cga", "yes"}};
    // --headless is an option but no setting, so it is left out. Everything after -- belongs to
    // the game, so the second font must not replace /a.sf2.
    hosts::takeArguments(values,
                         {"--headless", "--no-fullscreen", "--window-size", "960x600", "--cga",
                          "--midi-port", "here:0", "--", "--soundfont", "/game-arg.sf2"},
                         SettingUser::frontEnd);
    const std::string text = hosts::formatSettings(values);
    const hosts::SettingsRead read = hosts::parseSettings(text);
    EXPECT_TRUE(read.problems.empty());
    // The font and cga come from the starting values and the rest from the arguments, with
    // --no-fullscreen turning the earlier yes into no.
    EXPECT_EQ(read.values, (hosts::SettingValues{{"fullscreen", "no"},
                                                 {"soundfont", "/a.sf2"},
                                                 {"midi-port", "here:0"},
                                                 {"window-size", "960x600"},
                                                 {"cga", "yes"}}));
    // Every key is in the file, the unset ones as comments to fill in.
    for (const hosts::SettingKey& key : hosts::settingKeys()) {
        // The search covers set keys and commented ones alike, so a key added to the table but
        // left out of the written text fails here.
        EXPECT_NE(text.find(std::string(key.name) + " ="), std::string::npos) << key.name;
    }
    EXPECT_NE(text.find("# dir =\n"), std::string::npos);

    // A file named relative to where this run started is kept as the same file.
    hosts::takeArguments(values, {"--soundfont", "fonts/b.sf2"}, SettingUser::frontEnd);
    // The path is made absolute when it is taken. Kept as fonts/b.sf2 it would mean another file
    // for a run started in another folder.
    EXPECT_EQ(values.at("soundfont"),
              (std::filesystem::current_path() / "fonts" / "b.sf2").string());
    // A program's bare name is looked for on PATH wherever the run starts; one with a
    // folder is a file like any other.
    hosts::takeArguments(values, {"--dosbox", "dosbox-x"}, SettingUser::launcher);
    EXPECT_EQ(values.at("dosbox"), "dosbox-x");
    hosts::takeArguments(values, {"--dosbox", "bin/dosbox"}, SettingUser::launcher);
    EXPECT_EQ(values.at("dosbox"), (std::filesystem::current_path() / "bin" / "dosbox").string());
}

TEST(Settings, TheWindowSizeLineIsSetAndTheRestKept) {
    struct Case {
        const char* before;
        const char* after;
    };
    // Where a key has several lines the last one is set, as that is the one which counts when the
    // file is read; the comment behind it is lost. A commented line with a value, such as 1x1, is
    // left alone, but one without a value is filled in. With no line to set, a new one goes at the
    // end. A missing final line end is added.
    const Case cases[] = {
        {"", "window-size = 800x500\n"},
        {"# my settings\nfullscreen = no  # never\n",
         "# my settings\nfullscreen = no  # never\nwindow-size = 800x500\n"},
        {"# window-size = 1x1\nwindow-size = 640x400\nwindow-size=700x500 # old\nmidi-port = 1:0",
         "# window-size = 1x1\nwindow-size = 640x400\nwindow-size = 800x500\nmidi-port = 1:0\n"},
        // A byte-order mark stays and hides no line from it.
        {"\xEF\xBB\xBFwindow-size = 640x400\n", "\xEF\xBB\xBFwindow-size = 800x500\n"},
        // The empty line --write-settings leaves for the key is filled in.
        {"# the size\n# window-size =\n# other\n", "# the size\nwindow-size = 800x500\n# other\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hosts::withSetting(c.before, "window-size", "800x500"), c.after) << c.before;
    }
}

TEST(Settings, AFileIsReplacedWholeOrNotAtAll) {
    const auto folder = freshFolder("write");
    const auto path = folder / "deeper" / "settings";
#ifdef _WIN32
    const std::string lineEnd = "\r\n";  // as Windows' editors write and keep it
#else
    const std::string lineEnd = "\n";
#endif
    // The first round has to create the folder deeper as well as the file; the second replaces a
    // file that is already there.
    for (const std::string value : {"yes", "no"}) {
        const platform::Result<> written =
            hosts::replaceSettingsFile(path, "fullscreen = " + value + "\n");
        ASSERT_TRUE(written) << written.error().message;
        EXPECT_EQ(contents(path), "fullscreen = " + value + lineEnd);
    }
    // The name with .new must not be left beside the settings once they have been replaced.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));

    // A folder where the file's folder should be: nothing is written, the reason is said.
    std::ofstream(folder / "blocker") << "keep";
    // blocker is a plain file, so no folder of that name can be made and the write has to fail.
    const platform::Result<> blocked =
        hosts::replaceSettingsFile(folder / "blocker" / "settings", "x");
    ASSERT_FALSE(blocked);
    // The message must name the path that is in the way, so that the user can find it.
    EXPECT_NE(blocked.error().message.find("blocker"), std::string::npos)
        << blocked.error().message;
    // The failed write must not have removed or emptied the file that stood in its way.
    EXPECT_EQ(contents(folder / "blocker"), "keep");
}

}  // namespace
