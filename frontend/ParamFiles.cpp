#include "frontend/ParamFiles.h"

#include <array>

namespace frontend {

namespace {
constexpr const char* kParamFile = "param.dat";
constexpr const char* kScoreFile = "score.dat";
constexpr std::size_t kReturnRecordReadBytes = 10;

void writeFile(machine::Dos& dos, const char* name, std::span<const std::uint8_t> bytes) {
    const auto handle = dos.create(name);
    if (!handle) return;
    dos.write(*handle, bytes);
    dos.close(*handle);
}
}  // namespace

void readRunParams(machine::Dos& dos, RunParams& params) {
    // Bytes beyond the end of a short file count as 0.
    std::array<std::uint8_t, kReturnRecordReadBytes> buffer{};
    const auto handle = dos.openReadOnly(kParamFile);
    if (!handle) {
        params.stopRequested = 1;
        return;
    }
    const auto count = dos.read(*handle, buffer);
    dos.close(*handle);
    if (!count || *count == 0) {
        params.stopRequested = 1;
        return;
    }
    params.firstRun = buffer[0];
    params.lastScore = static_cast<std::uint16_t>(buffer[1] | (buffer[2] << 8));
    params.inputDevice = buffer[3];
    params.soundSetting = buffer[4];
}

void readScoreTable(machine::Dos& dos, ScoreTable& table) {
    const auto handle = dos.openReadOnly(kScoreFile);
    if (!handle) return;
    // Read into a scratch image first, so that a failed read changes nothing.
    std::array<std::uint8_t, kScoreTableBytes> buffer = table.image;
    const auto count = dos.read(*handle, buffer);
    dos.close(*handle);
    if (!count) return;
    std::copy(buffer.begin(), buffer.begin() + *count, table.image.begin());
}

void writeRunParams(machine::Dos& dos, const RunParams& params) {
    const std::array<std::uint8_t, 4> choice = {static_cast<std::uint8_t>(params.character & 0xFF),
                                                static_cast<std::uint8_t>(params.column & 0xFF),
                                                params.inputDevice, params.soundSetting};
    writeFile(dos, kParamFile, choice);
}

void writeScoreTable(machine::Dos& dos, const ScoreTable& table) {
    writeFile(dos, kScoreFile, table.image);
}

}  // namespace frontend
