/*
 * Keeps the pictures of a run on disk. At each vertical retrace a changed screen is scanned out,
 * written as a numbered PNG and given a row in frames.csv; a shot writes the current screen on
 * request and leaves that numbering alone. Write trouble does not stop the run: the first reason
 * is kept as text in failure_, and later ones are dropped.
 */
#include "hosts/core/Captures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/MessageText.h"
#include "hosts/core/Png.h"
#include "machine/DisplayAdapter.h"
#include "machine/Machine.h"
#include "platform/Text.h"

namespace hosts {

Captures::Captures(std::optional<std::filesystem::path> directory)
    : directory_(std::move(directory)) {
    if (!directory_) return;
    std::error_code error;
    std::filesystem::create_directories(*directory_ / "frames", error);
    if (error) {
        failure_ = "cannot make " +
                   messageText(platform::utf8FromPath(*directory_ / "frames"), 120) + ": " +
                   error.message();
        return;
    }
    // File streams carry no reason for a failure, so errno is cleared first; otherwise a code left
    // by an earlier call could be reported here.
    errno = 0;
    framesCsv_.open(*directory_ / "frames.csv", std::ios::binary | std::ios::trunc);
    framesCsv_ << "frame,ms\n";
    framesCsv_.flush();
    if (!framesCsv_) failed(*directory_ / "frames.csv", errno);
}

void Captures::failed(const std::filesystem::path& file, int error) {
    if (!failure_.empty()) return;
    failure_ = "cannot write " + messageText(platform::utf8FromPath(file), 120) + ": " +
               (error != 0 ? std::strerror(error) : "write error");
}

void Captures::failedWith(const std::string& error) {
    if (failure_.empty()) failure_ = "cannot write " + messageText(error, 160);
}

void Captures::verticalRetrace(machine::Machine& machine, machine::Clocks now) {
    if (!directory_) return;
    // A picture left alone since the last look needs no scan: most retraces of a run
    // show what the one before showed.
    const std::uint64_t version = machine.display()->pictureVersion();
    // haveLast_ guards the comparison, since scannedVersion_ starts at 0 with no scan behind it.
    if (haveLast_ && version == scannedVersion_) return;
    scannedVersion_ = version;
    machine::ScreenImage image;
    machine.display()->scanOut(image);
    // A new version can still scan out to the same image. No file is written then, and the version
    // noted above spares the next retrace another scan.
    if (haveLast_ && image == last_) return;
    last_ = image;
    haveLast_ = true;
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(frames_));
    std::string error;
    if (!writeIndexedPng(*directory_ / "frames" / name, image, machine.display()->palette(),
                         error)) {
        failedWith(error);
    }
    // The row carries the number of the PNG without its zeros: row 7 belongs to 000007.png.
    framesCsv_ << frames_ << ',' << machine::clocksToMs(now) << '\n';
    framesCsv_.flush();
    if (!framesCsv_) failed(*directory_ / "frames.csv", errno);
    ++frames_;
}

bool Captures::shot(machine::Machine& machine, const std::string& file) {
    machine::ScreenImage image;
    machine.display()->scanOut(image);
    std::filesystem::path path = file;
    // An absolute path is used as it stands, and without a capture folder a relative one starts at
    // the current folder.
    if (directory_ && path.is_relative()) path = *directory_ / path;
    if (path.has_parent_path()) {
        std::error_code error;
        // The error is not looked at: if the folder is missing, the write below fails and gives
        // the reason.
        std::filesystem::create_directories(path.parent_path(), error);
    }
    std::string error;
    if (writeIndexedPng(path, image, machine.display()->palette(), error)) return true;
    failedWith(error);
    return false;
}

}  // namespace hosts
