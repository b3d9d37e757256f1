#include "hosts/window/FailureBox.h"

#include <SDL.h>

#include "platform/Console.h"
#include "platform/Text.h"

namespace hosts {

int sayStartFailure(const char* program, const std::string& line, bool mayShowBox) {
    const int exitCode = platform::sayFailure(program, line);
    if (!mayShowBox || platform::errorsReachATerminal() ||
        platform::environmentValue("FRONTEND_NO_MESSAGE_BOX"))
        return exitCode;
    // Without a display the box cannot open either; the line on stderr is all there is.
    const std::string said = std::string(program) + ": " + line;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Orbalon front-end", said.c_str(), nullptr);
    return exitCode;
}

int sayWindowFailure(const char* program, const std::string& line) {
#ifdef _WIN32
    constexpr bool boxWithoutTheWindow = true;
#else
    constexpr bool boxWithoutTheWindow = false;
#endif
    return sayStartFailure(program, line, boxWithoutTheWindow);
}

}  // namespace hosts
