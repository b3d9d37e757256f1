// standin_game: stands in for the main game so that the loop of front-end and game can
// be tried without it. Reads the front-end's choice from param.dat, says what was chosen,
// and leaves the outcome of a "play" there for the next start of the front-end.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <span>
#include <string>

#include "hosts/MessageText.h"
#include "platform/Console.h"
#include "platform/Files.h"

namespace {

constexpr const char* kCharacters[] = {"Mirela", "Kobalt", "Zunari", "Holgar", "Mentax"};

}  // namespace

int main(int argc, char** argv) {
    platform::failWritesPastSizeLimit();
    platform::useParentConsole();
    long score = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--score" && i + 1 >= argc) {
            return platform::sayFailure("standin_game", "--score needs a value");
        } else if (arg == "--score") {
            char* end = nullptr;
            const char* text = argv[++i];
            score = std::strtol(text, &end, 10);
            if (end == text || *end != '\0' || score < 0 || score > 65535)
                return platform::sayFailure("standin_game", "--score takes 0..65535");
        } else if (arg == "--version") {
            std::printf("standin_game %s\n", FRONTEND_VERSION);
            return 0;
        } else if (arg == "--help") {
            std::printf(
                "Usage: standin_game [--score N] [--version]\nPlays a pretend game in the current "
                "folder.\n");
            return 0;
        } else {
            return platform::sayFailure("standin_game",
                                        "unknown argument " + hosts::quotedText(arg));
        }
    }

    std::array<unsigned char, 4> choice{};
    std::streamsize got = 0;
    {
        // Closed before the file is replaced: Windows replaces no file that is open.
        std::ifstream in("param.dat", std::ios::binary);
        in.read(reinterpret_cast<char*>(choice.data()), choice.size());
        got = in.gcount();
    }
    if (got < 4) {
        std::fprintf(stderr, "standin_game: param.dat holds no choice of the front-end\n");
        return 1;
    }
    const int character = choice[0], column = choice[1];
    if (score < 0) {
        std::random_device seed;
        score = std::uniform_int_distribution<long>(0, 2000)(seed) * 5;
    }
    std::printf(
        "Stand-in game: %s (character %d), portrait %d; input device %d, sound %d; score %ld\n",
        character >= 1 && character <= 5 ? kCharacters[character - 1] : "?", character, column,
        choice[2], choice[3], score);

    const unsigned char record[5] = {0, static_cast<unsigned char>(score & 0xFF),
                                     static_cast<unsigned char>(score >> 8), choice[2], choice[3]};
    if (const platform::Result<> written = platform::replaceFile(
            "param.dat", std::span(reinterpret_cast<const char*>(record), sizeof record));
        !written) {
        std::fprintf(stderr, "standin_game: %s\n",
                     hosts::messageText(written.error().message, 400).c_str());
        return 1;
    }
    return 0;
}
