// A failure that ends a start, where a player sees it: one line on standard error and,
// when nobody reads that (started from the desktop's menu or Explorer, so that stderr
// is no terminal), the same line in a message box. FRONTEND_NO_MESSAGE_BOX in the
// environment keeps the box away (the tests, which read stderr through a pipe).
#pragma once

#include <string>

namespace hosts {

// Says "PROGRAM: LINE" on stderr as every failure is said (platform::sayFailure), and in
// a box when `mayShowBox` and nobody reads stderr. Returns when the box has been closed,
// with the failure's exit code.
int sayStartFailure(const char* program, const std::string& line, bool mayShowBox = true);

// A window that could not show the run's first picture: said as above, the box on Windows
// only. Elsewhere it is the display that failed (none, only SDL's invisible drivers, or one
// that takes the connection and never answers), where a box cannot show either, and on the
// last would wait for good. The failure's exit code.
int sayWindowFailure(const char* program, const std::string& line);

}  // namespace hosts
