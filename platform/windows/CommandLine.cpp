#include "platform/windows/CommandLine.h"

#include "platform/windows/Text.h"

namespace platform {

namespace {

// The rules of CommandLineToArgvW and the C runtime: backslashes are literal except
// before a quote, where each one is doubled and the quote escaped.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring commandLine(const std::vector<std::string>& arguments) {
    std::wstring line;
    for (const std::string& a : arguments) {
        if (!line.empty()) line += L' ';
        appendQuoted(line, wideText(a));
    }
    return line;
}

}  // namespace platform
