// Finding DOSBox on Windows: dosbox.exe on PATH, else in the folders its installers use
// ("C:\Program Files (x86)\DOSBox-0.74-3\DOSBox.exe"); names ignore case there.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "launcher/DosBox.h"
#include "platform/Text.h"
#include "platform/windows/Text.h"

namespace launcher {

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error);
}

std::wstring environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

bool startsWithDosBox(const std::wstring& name) {
    return name.size() >= 6 && _wcsnicmp(name.c_str(), L"DOSBox", 6) == 0;
}

}  // namespace

DosBoxSearch findDosBox(const std::optional<std::string>& given) {
    fs::path name = platform::wideText(given.value_or("dosbox.exe"));
    if (!name.has_extension()) name += L".exe";
    DosBoxSearch search;
    const std::wstring& text = name.native();
    if (text.find_first_of(L"\\/:") != std::wstring::npos) {
        search.lookedFor = platform::utf8FromPath(name);
        if (isFile(name)) search.found = fs::absolute(name);
        return search;
    }
    search.lookedFor = platform::utf8Text(text) + " on PATH and in DOSBox* of the Program Files";
    std::wstring folders = environment(L"PATH");
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(L';', start);
        if (end == std::wstring::npos) end = folders.size();
        const std::wstring folder = folders.substr(start, end - start);
        if (!folder.empty() && isFile(fs::path(folder) / name)) {
            search.found = fs::absolute(fs::path(folder) / name);
            return search;
        }
        start = end + 1;
    }
    for (const wchar_t* root : {L"ProgramFiles(x86)", L"ProgramFiles"}) {
        const std::wstring programs = environment(root);
        if (programs.empty()) continue;
        // Of several installed versions, the last by name ("DOSBox-0.74-3" after "DOSBox-0.73").
        std::vector<fs::path> installed;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(programs, error)) {
            if (startsWithDosBox(entry.path().filename().native()) && isFile(entry.path() / name))
                installed.push_back(entry.path() / name);
        }
        if (!installed.empty()) {
            search.found = *std::max_element(installed.begin(), installed.end());
            return search;
        }
    }
    return search;
}

bool noMidiDevice() {
    return false;
}

std::vector<std::string> dosboxSystemOptions() {
    return {"-noconsole"};
}

// Windows places a new window itself, and gives it the keyboard.
void placeDosBoxWindow() {}

// DOSBox on Windows sets the priority class of its own process only.
OwnPriority::OwnPriority() = default;

bool OwnPriority::restore() const {
    return false;
}

}  // namespace launcher
