/*
 * Saves the pictures of a run as numbered PNG files, with a frame and time line for each in
 * frames.csv, and single screenshots on request. verticalRetrace passes over pictures that have
 * not changed, first by version and then by content. Without a directory it does nothing, while
 * shot still writes.
 */
#include "hosts/Captures.h"

#include <cstdio>

#include "hosts/Png.h"

namespace hosts {

Captures::Captures(std::optional<std::filesystem::path> directory)
    : directory_(std::move(directory)) {
    if (!directory_) return;
    std::filesystem::create_directories(*directory_ / "frames");
    framesCsv_.open(*directory_ / "frames.csv", std::ios::trunc);
    framesCsv_ << "frame,ms\n";
}

void Captures::verticalRetrace(machine::Machine& machine, machine::Clocks now) {
    if (!directory_) return;
    // A picture left alone since the last look needs no scan: most retraces of a run
    // show what the one before showed.
    const std::uint64_t version = machine.display()->pictureVersion();
    if (haveLast_ && version == scannedVersion_) return;
    // Noted even when the scan finds the same image, so this version is not scanned again.
    scannedVersion_ = version;
    machine::ScreenImage image;
    machine.display()->scanOut(image);
    if (haveLast_ && image == last_) return;
    last_ = image;
    haveLast_ = true;
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(frames_));
    writeIndexedPng(*directory_ / "frames" / name, image, machine.display()->palette());
    framesCsv_ << frames_ << ',' << machine::clocksToMs(now) << '\n';
    framesCsv_.flush();
    ++frames_;
}

bool Captures::shot(machine::Machine& machine, const std::string& file) {
    machine::ScreenImage image;
    machine.display()->scanOut(image);
    std::filesystem::path path = file;
    if (directory_ && path.is_relative()) path = *directory_ / path;
    if (path.has_parent_path()) {
        // A folder that cannot be made is not reported here; the write below then fails and
        // returns false.
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
    }
    return writeIndexedPng(path, image, machine.display()->palette());
}

}  // namespace hosts
