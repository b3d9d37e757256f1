// Whole small files written so that a reader sees the old file or the new one, never a
// part; the program's own folder; the running process.
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace platform {

// Writes `bytes` to a temporary file beside `path`, puts it on the disk and then moves
// it over `path` in one step. False with a one-line `error` when any step fails; the
// temporary file is then gone and `path` as it was.
bool replaceFile(const std::filesystem::path& path, std::span<const char> bytes,
                 std::string& error);

// As replaceFile, but only where `path` does not exist yet: a file that appears meanwhile
// is kept (and counts as success).
bool createFileOnce(const std::filesystem::path& path, std::span<const char> bytes,
                    std::string& error);

// std::fopen for a path of any characters; mode as std::fopen's ("wb").
std::FILE* openStdioFile(const std::filesystem::path& path, const char* mode);

// Moves `from` over `to` in one step, replacing it; false with errno set.
bool moveOver(const std::filesystem::path& from, const std::filesystem::path& to);

// The folder of the running program, or empty when the system does not say.
std::filesystem::path ownProgramFolder();

// The name a program has on this system ("standin_game", or "standin_game.exe").
std::string programFileName(const std::string& name);

}  // namespace platform
