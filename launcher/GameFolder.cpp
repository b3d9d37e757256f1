#include "launcher/GameFolder.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Files.h"

namespace launcher {

std::optional<std::filesystem::path> installedFirstStart(const std::filesystem::path& binFolder) {
    const std::filesystem::path record =
        binFolder.parent_path() / "share" / "orbalon-frontend" / "param.dat";
    std::error_code error;
    if (!std::filesystem::is_regular_file(record, error)) return std::nullopt;
    return record;
}

bool prepareGameFolder(const std::filesystem::path& folder, const std::filesystem::path& firstStart,
                       std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = folder.string() + ": " + made.message();
        return false;
    }
    const std::filesystem::path param = folder / "param.dat";
    std::error_code probe;
    if (std::filesystem::symlink_status(param, probe).type() !=
        std::filesystem::file_type::not_found)
        return true;  // the folder's own param.dat, whatever it holds, is never replaced

    std::ifstream in(firstStart, std::ios::binary);
    if (!in) {
        error = firstStart.string() + ": cannot be read";
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // Written beside it, then moved in under its name: a param.dat that came meanwhile
    // is kept, and a half-written file is never seen.
    return platform::createFileOnce(param, bytes, error);
}

}  // namespace launcher
