#include "launcher/GameFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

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
    // Written beside it, then linked in under its name: the link fails rather than
    // replace a param.dat that came meanwhile, and a half-written file is never seen.
    const std::filesystem::path temporary = folder / ".param.dat.first-start";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::fsync(fd) == 0;
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        error = temporary.string() + ": " + std::strerror(written ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    const bool linked = ::link(temporary.c_str(), param.c_str()) == 0 || errno == EEXIST;
    const int linkErrno = errno;
    ::unlink(temporary.c_str());
    if (!linked) {
        error = param.string() + ": " + std::strerror(linkErrno);
        return false;
    }
    return true;
}

}  // namespace launcher
