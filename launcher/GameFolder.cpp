/*
 * Looks after param.dat on both sides of a play: one function seeds it in a new folder, another
 * reads it back, and a third compares it with the front-end's choice and replaces it when the two
 * are equal. No state is kept between calls; the file on disk is all they share.
 */
#include "launcher/GameFolder.h"

#include <fstream>
#include <iterator>

#include "platform/Files.h"
#include "platform/GameFileNames.h"
#include "platform/Text.h"

namespace launcher {

namespace {

constexpr std::size_t kChoiceRecordSize = 4;

}  // namespace

std::optional<std::filesystem::path> installedFile(const std::filesystem::path& binFolder,
                                                   const char* name) {
    // From /usr/bin this gives /usr/share/games/orbalon-frontend/NAME. A trailing slash on
    // binFolder would make parent_path drop only the slash.
    const std::filesystem::path file =
        binFolder.parent_path() / "share" / "games" / "orbalon-frontend" / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return file;
}

platform::Result<> prepareGameFolder(const std::filesystem::path& folder,
                                     const std::filesystem::path& firstStart) {
    std::error_code made;
    // The returned bool is false for a folder that already exists, so only the error code tells
    // failure.
    std::filesystem::create_directories(folder, made);
    if (made) return platform::Error{platform::utf8FromPath(folder) + ": " + made.message()};
    // The folder's own param.dat, in any spelling and whatever it holds, is never replaced.
    if (!platform::dosSpellings(folder, "param.dat").empty()) return platform::Ok{};

    std::ifstream in(firstStart, std::ios::binary);
    if (!in) return platform::Error{platform::utf8FromPath(firstStart) + ": cannot be read"};
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // Written beside it, then moved in under its name: a param.dat that came meanwhile
    // is kept, and a half-written file is never seen.
    return platform::createFileOnce(folder / "param.dat", bytes);
}

std::optional<std::vector<char>> paramBytes(const std::filesystem::path& folder) {
    std::ifstream in(folder / platform::dosSpelling(folder, "param.dat"), std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file doesn't set badbit, so this catches only a read that broke off,
    // whose partial bytes must not pass for the record.
    if (in.bad()) return std::nullopt;
    return bytes;
}

platform::Result<PlayRecord> guardPlayRecord(const std::filesystem::path& folder,
                                             const std::vector<char>& choice) {
    // The size test comes first because choice[2] and choice[3] are indexed below. A missing or
    // unreadable param.dat gives nullopt, which never equals choice, so it counts as written.
    if (choice.size() != kChoiceRecordSize || paramBytes(folder) != choice)
        return PlayRecord::written;
    // A choice of {7, 7, 1, 2} becomes {0, 0, 0, 1, 2}. At five bytes it can't equal a four-byte
    // choice, so a repeated call leaves it alone.
    const char record[] = {0, 0, 0, choice[2], choice[3]};
    const platform::Result<> replaced =
        platform::replaceFile(folder / platform::dosSpelling(folder, "param.dat"), record);
    if (!replaced) return replaced.error();
    return PlayRecord::noneLeft;
}

}  // namespace launcher
