// Which devices the virtual PC has, and where its DOS finds files.
#pragma once

#include <filesystem>

namespace machine {

class FileSystem;

enum class DisplayKind { ega, cga };
enum class MpuState { absent, present, stuck };

struct MachineConfig {
    DisplayKind display = DisplayKind::ega;
    bool mouse = true;
    bool stickA = false;
    bool stickB = false;
    bool opl = true;
    MpuState mpu = MpuState::present;
    // The current directory of DOS: the game folder.
    std::filesystem::path directory = ".";
    // Stands in for the host's file system when set (tests inject faults through it).
    FileSystem* fileSystem = nullptr;
};

}  // namespace machine
