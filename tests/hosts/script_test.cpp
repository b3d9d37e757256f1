// The script format of the headless host.
#include <gtest/gtest.h>

#include "hosts/MessageText.h"
#include "hosts/core/HostOptions.h"
#include "hosts/core/Script.h"

namespace {

using hosts::InputEvent;

// Feeds short texts to the script parser, the message quoting and the option parser, and compares
// the events, error lines and messages that come back. Many script tests go through parse, which
// turns the parser's result into an optional and copies the error out when the caller asks for it.
// Where a text holds a zero byte the parser is called directly with a std::string, which carries
// its length. Times follow the script's own clock: a line such as tap moves it on, and the next
// line starts from there. The tests share no state.
std::optional<hosts::Script> parse(const char* text, hosts::ScriptError* error = nullptr) {
    auto s = hosts::parseScript(text);
    if (!s) {
        if (error) *error = s.error();
        return std::nullopt;
    }
    return *s;
}

TEST(Script, TimesTapsAndTyping) {
    const auto s = parse(
        "# a comment\n"
        "device mouse off\n"
        "at 100\n"
        "tap kp6   # moves right\n"
        "after 20\n"
        "type Ab\n"
        "mouse 319 0\n"
        "button left down\n"
        "stick a -100 50\n"
        "stickbutton b 2 down\n"
        "shot x.png\n"
        "close\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->devices.mouse, false);
    const auto& e = s->events;
    // Stops here if the list is shorter, since the lines below index the first event and take the
    // last one.
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[0].timeMs, 100u);
    EXPECT_EQ(e[0].key.make, 0x4D);
    EXPECT_TRUE(e[0].down);
    // tap: release 40 ms later; the script goes on 80 ms later, then after 20.
    auto at = [&](std::uint64_t ms, std::uint8_t make, bool down) {
        // Looks for a match anywhere in the list, so the order of events with the same time is
        // left open, such as Shift and A at 200.
        return std::any_of(e.begin(), e.end(), [&](const InputEvent& x) {
            return x.kind == InputEvent::Kind::key && x.timeMs == ms && x.key.make == make &&
                   x.down == down;
        });
    };
    EXPECT_TRUE(at(140, 0x4D, false));
    // "A" at 200 with left Shift held, "b" at 280.
    EXPECT_TRUE(at(200, 0x2A, true));
    EXPECT_TRUE(at(200, 0x1E, true));
    EXPECT_TRUE(at(240, 0x1E, false));
    EXPECT_TRUE(at(240, 0x2A, false));
    EXPECT_TRUE(at(280, 0x30, true));
    // The Shift held for A was released at 240, and a small b must not bring a new press of it.
    EXPECT_FALSE(at(280, 0x2A, true));
    const InputEvent& last = e.back();
    EXPECT_EQ(last.kind, InputEvent::Kind::close);
    // The b goes down at 280 and the script goes on 80 ms later, at 360. The mouse, button, stick
    // and shot lines take no time, so close still falls there.
    EXPECT_EQ(last.timeMs, 360u);
    // Events with equal times pass, as the comparison is a strict less-than; a step back in time
    // fails.
    EXPECT_TRUE(std::is_sorted(e.begin(), e.end(), [](const InputEvent& a, const InputEvent& b) {
        return a.timeMs < b.timeMs;
    }));
}

TEST(Script, KeyNamesAndCodes) {
    const auto s = parse("press 0x1e\npress up\npress rctrl\npress f10\npress kpenter\n");
    ASSERT_TRUE(s);
    // A press makes one event and no release, so five lines give five events.
    ASSERT_EQ(s->events.size(), 5u);
    EXPECT_EQ(s->events[0].key, (machine::KeyCode{0x1E, false}));
    // The flag is part of the key: without it 0x48 would be the 8 of the keypad and 0x1D the left
    // Ctrl.
    EXPECT_EQ(s->events[1].key, (machine::KeyCode{0x48, true}));
    EXPECT_EQ(s->events[2].key, (machine::KeyCode{0x1D, true}));
    EXPECT_EQ(s->events[3].key, (machine::KeyCode{0x44, false}));
    EXPECT_EQ(s->events[4].key, (machine::KeyCode{0x1C, true}));
}

TEST(Script, ErrorsNameTheirLine) {
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"at 10\nat 5\n", 2},
        {"at 1\ndevice opl off\n", 2},
        {"press nosuchkey\n", 1},
        {"\n\nmouse 320 0\n", 3},
        {"stick c 0 0\n", 1},
        {"button left sideways\n", 1},
        {"frobnicate\n", 1},
        {"after -1\n", 1},
        {"press 0x80\n", 1},
        // A time so late that the release of a tap would wrap round before its press.
        {"at 18446744073709551615\ntap a\n", 1},
        {"at 1000000000000\nafter 1\n", 2},
    };
    for (const Case& c : cases) {
        hosts::ScriptError error;
        EXPECT_FALSE(parse(c.text, &error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_FALSE(error.message.empty());
    }
}

TEST(Script, ByteOrderMarkAtTheStartIsSkipped) {
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows: \xBF and the a of "at" would run together.
    const auto s = parse(
        "\xEF\xBB\xBF"
        "at 10\ntap a\n");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->events.size(), 2u);
    EXPECT_EQ(s->events[0].timeMs, 10u);
    // Anywhere else it is part of the text, and shown as an escape.
    hosts::ScriptError error;
    EXPECT_FALSE(
        parse("at 10\n\xEF\xBB\xBF"
              "tap a\n",
              &error));
    EXPECT_EQ(error.line, 2);
    // The three bytes are one character, so they give one escape. They stick to the command word,
    // which then matches no command.
    EXPECT_EQ(error.message, "unknown command '\\u{FEFF}tap'");
}

TEST(Script, ErrorsQuoteTheTextShortAndEscaped) {
    struct Case {
        // A std::string and not a const char*, since one text has a zero byte in the middle, where
        // a C string would end.
        std::string text;
        std::string message;
    };
    // At most 40 characters are quoted, then three dots. Readable non-ASCII text such as C3 A9
    // stays as it is, while control characters, stray bytes and the direction mark U+202E become
    // escapes. A lone C3 before a bracket is escaped without swallowing the bracket. The backslash
    // is doubled except on Windows, where paths are full of them.
    const Case cases[] = {
        {"press " + std::string(1'000'000, 'x') + "\n",
         "unknown key '" + std::string(40, 'x') + "...'"},
        {std::string("press a\0b\x01\x7F\xFF\n", 14), "unknown key 'a\\x00b\\x01\\x7F\\xFF'"},
        {"frob\xC3\xA9\xE2\x80\xAEz\n", "unknown command 'frob\xC3\xA9\\u{202E}z'"},
        {"type h\xC3\xA9\n", "no key types '\xC3\xA9'"},
        {"type h\xC3(\n", "no key types '\\xC3'"},
#ifdef _WIN32
        {"device mouse\\x on\n", "unknown device 'mouse\\x'"},
#else
        {"device mouse\\x on\n", "unknown device 'mouse\\\\x'"},
#endif
    };
    for (const Case& c : cases) {
        const auto parsed = hosts::parseScript(c.text);
        ASSERT_FALSE(parsed) << c.message;
        EXPECT_EQ(parsed.error().message, c.message);
    }
}

TEST(MessageText, CountsCharactersNotBytesAndEscapesWhatIsNotText) {
    // Forty two-byte characters fit; the forty-first is cut.
    std::string umlauts;
    for (int i = 0; i < 41; ++i) umlauts += "\xC3\xBC";
    // 41 characters of two bytes make 82 bytes, and the first 40 of them are the 80 kept here. A
    // limit in bytes would have cut after 20.
    EXPECT_EQ(hosts::messageText(umlauts), umlauts.substr(0, 80) + "...");
    EXPECT_EQ(hosts::messageText(std::string(40, 'k')), std::string(40, 'k'));
    // Overlong forms, surrogates and cut sequences are not UTF-8: each byte is escaped.
    EXPECT_EQ(hosts::messageText("\xC0\xAF"), "\\xC0\\xAF");
    // These bytes would decode to the surrogate U+D800. E2 82 below is a three-byte character that
    // lacks its last byte.
    EXPECT_EQ(hosts::messageText("\xED\xA0\x80"), "\\xED\\xA0\\x80");
    EXPECT_EQ(hosts::messageText("\xE2\x82"), "\\xE2\\x82");
    EXPECT_EQ(hosts::messageText("tab\there\x1B[2J"), "tab\\there\\x1B[2J");
    // C2 85 is well-formed, so it is shown by its code point and not byte by byte like the broken
    // sequences above.
    EXPECT_EQ(hosts::messageText("\xC2\x85"), "\\u{0085}");  // a C1 control
}

TEST(HostOptions, KnownAndUnknown) {
    const auto ok =
        hosts::parseHostOptions({"--headless", "--max-time", "1500", "--capture", "out"});
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->headless);
    EXPECT_EQ(ok->maxTimeMs, 1500u);
    EXPECT_EQ(ok->capture->string(), "out");
    EXPECT_FALSE(hosts::parseHostOptions({"--bogus"}));
    EXPECT_FALSE(hosts::parseHostOptions({"--max-time"}));
    EXPECT_FALSE(hosts::parseHostOptions({"--max-time", "soon"}));
    // An empty path is refused rather than taken for the current folder.
    for (const char* option : {"--capture", "--dir", "--script", "--record-input"}) {
        const auto empty = hosts::parseHostOptions({option, ""});
        ASSERT_FALSE(empty) << option;
        EXPECT_EQ(empty.error().message, std::string(option) + " needs a path, not ''");
    }
    // The unknown option is quoted like script text.
    EXPECT_EQ(hosts::parseHostOptions({"--x\x1B[31m"}).error().message,
              "unknown option '--x\\x1B[31m' (see --help)");
}

TEST(HostOptions, AudioLatencyAndVolumeTakeWholeNumbersInTheirRanges) {
    EXPECT_EQ(hosts::parseHostOptions({})->audioLatencyMs, 50u);
    // 20 and 500 are the ends of the range, and both belong to it.
    for (const char* ms : {"20", "25", "500"}) {
        const auto ok = hosts::parseHostOptions({"--audio-latency", ms});
        ASSERT_TRUE(ok) << ms;
        EXPECT_EQ(ok->audioLatencyMs, std::stoul(ms));
    }
    // 19 and 501 lie just outside the range. 25ms must not be read as 25, and 99999999999 does not
    // fit in 32 bits, so it must be refused and not cut down to some smaller number.
    for (const char* bad : {"19", "501", "", "25ms", "-5", "99999999999"}) {
        EXPECT_FALSE(hosts::parseHostOptions({"--audio-latency", bad})) << bad;
    }
    EXPECT_FALSE(hosts::parseHostOptions({"--audio-latency"}));
    // The default is also the upper end of the range: 101 is refused below.
    EXPECT_EQ(hosts::parseHostOptions({})->volumePercent, 100u);
    EXPECT_EQ(hosts::parseHostOptions({"--volume", "35"})->volumePercent, 35u);
    for (const char* bad : {"101", "-1", "", "50%"}) {
        EXPECT_FALSE(hosts::parseHostOptions({"--volume", bad})) << bad;
    }
}

}  // namespace
