// Where the programs' standard streams lead. On Windows the programs are GUI programs
// (no console window of their own opens when Explorer starts them); started from a
// console, they print into it.
#pragma once

#include <string>

namespace platform {

// Windows: standard output and error that lead nowhere are connected to the console of
// the program that started this one, where it has one (a redirected stream is kept).
// Elsewhere nothing to do. First thing in main().
void useParentConsole();

// Whether standard error reaches a terminal (a console), so that a person reads what
// is written there; not when started from a desktop's menu, Explorer or with stderr
// redirected.
bool errorsReachATerminal();

// The one way a program that cannot do what it was asked ends: the line "PROGRAM:
// MESSAGE" on standard error, flushed; kFailureExit (platform/Result.h), the exit code to
// return with.
int sayFailure(const char* program, const std::string& message);

}  // namespace platform
