#include "hosts/window/FailureBox.h"

#include <cstdio>

#include <SDL.h>

#include "platform/Console.h"
#include "platform/Text.h"

namespace hosts {

void sayStartFailure(const char* program, const std::string& line, bool mayShowBox) {
    const std::string said = std::string(program) + ": " + line;
    std::fprintf(stderr, "%s\n", said.c_str());
    std::fflush(stderr);
    if (!mayShowBox || platform::errorsReachATerminal() ||
        platform::environmentValue("FRONTEND_NO_MESSAGE_BOX"))
        return;
    // Without a display the box cannot open either; the line on stderr is all there is.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Orbalon front-end", said.c_str(), nullptr);
}

void sayWindowFailure(const char* program, const std::string& line) {
#ifdef _WIN32
    constexpr bool boxWithoutTheWindow = true;
#else
    constexpr bool boxWithoutTheWindow = false;
#endif
    sayStartFailure(program, line, boxWithoutTheWindow);
}

}  // namespace hosts
