// dosbox.exe for the Windows tests of frontend_launch --dos-game: stands in for DOSBox,
// checks that its command line is the one the launcher builds (split as the C runtime and
// CommandLineToArgvW split it), notes every argument, one a line, in the file that
// FRONTEND_DOSBOX_LOG names, and plays as the DOS stand-in of tests/dos/ does: the score
// 100 x character + 10 x portrait in param.dat, or no record when the command holds /N.
#include <windows.h>
// After windows.h, whose types it uses: the system's own splitting of a command line.
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/windows/Text.h"

namespace {

std::vector<std::string> arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(platform::utf8Text(wide[i]));
    LocalFree(wide);
    return args;
}

std::string fileText(const std::string& path) {
    std::ifstream in(std::filesystem::path(platform::wideText(path)), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int refuse(const std::string& why) {
    std::fprintf(stderr, "dosbox stand-in: %s\n", why.c_str());
    return 3;
}

}  // namespace

int main() {
    const std::vector<std::string> args = arguments();
    if (const wchar_t* log = _wgetenv(L"FRONTEND_DOSBOX_LOG")) {
        std::ofstream out(std::filesystem::path(log), std::ios::binary | std::ios::app);
        for (std::size_t i = 1; i < args.size(); ++i) out << args[i] << "\n";
    }
    // -noconsole, -conf FILE..., [-fullscreen], -c COMMAND, -c exit
    std::size_t i = 1;
    if (i >= args.size() || args[i++] != "-noconsole") return refuse("no -noconsole first");
    int configs = 0;
    for (; i + 1 < args.size() && args[i] == "-conf"; i += 2, ++configs) {
        const std::string text = fileText(args[i + 1]);
        if (text.empty()) return refuse("no configuration " + args[i + 1]);
        if (configs == 0 && text.find("mount c .") == std::string::npos)
            return refuse("the first configuration mounts no C:");
    }
    if (configs == 0) return refuse("no -conf");
    if (i < args.size() && args[i] == "-fullscreen") ++i;
    if (args.size() != i + 4 || args[i] != "-c" || args[i + 2] != "-c" || args[i + 3] != "exit")
        return refuse("not -c COMMAND -c exit at the end");
    const std::string& command = args[i + 1];

    const std::string choice = fileText("param.dat");
    if (choice.size() != 4) return refuse("param.dat holds no choice");
    if (command.find("/N") != std::string::npos) return 0;
    const unsigned score =
        100u * static_cast<unsigned char>(choice[0]) + 10u * static_cast<unsigned char>(choice[1]);
    const char record[] = {0, static_cast<char>(score & 0xFF), static_cast<char>(score >> 8),
                           choice[2], choice[3]};
    std::ofstream("param.dat", std::ios::binary | std::ios::trunc).write(record, sizeof record);
    return 0;
}
