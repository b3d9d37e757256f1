/*
 * Converts between the UTF-8 used by the program and the UTF-16 of Windows, and builds error
 * messages, arguments and environment values on that. Each conversion calls the system twice,
 * first for the size and then to fill a string of that size.
 */
#include "platform/windows/Text.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "platform/Text.h"

namespace platform {

std::wstring wideText(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The length is passed explicitly, so the size counts no terminating null: the two bytes of
    // "é" give one wide character. A length of 0 would be an error, hence the early return for
    // empty text.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string utf8Text(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

std::string systemError(unsigned long code) {
    wchar_t* text = nullptr;
    // The system allocates the text, so it has to be copied before LocalFree. Inserts are ignored
    // because there are no arguments to fill them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L'.' || message.back() == L' '))
        message.pop_back();
    for (wchar_t& c : message) {
        if (c == L'\r' || c == L'\n') c = L' ';
    }
    // A code without a system message still gives a readable text, such as "error 12345".
    if (message.empty()) return "error " + std::to_string(code);
    return utf8Text(message);
}

std::vector<std::string> programArguments(int, char**) {
    // The C runtime's argv holds the command line in the ANSI code page, where the
    // manifest's UTF-8 is not honoured everywhere (older Windows, Wine).
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(utf8Text(wide[i]));
    if (wide != nullptr) LocalFree(wide);
    return arguments;
}

std::optional<std::string> environmentValue(const char* name) {
    const wchar_t* value = _wgetenv(wideText(name).c_str());
    if (value == nullptr) return std::nullopt;
    return utf8Text(value);
}

}  // namespace platform
