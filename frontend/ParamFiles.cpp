/*
 * Carries the run parameters and the score table between memory and two files through the DOS
 * services. Each function opens, transfers and closes within one call, so no handle is kept
 * between calls. Program::runFrontEnd reads both before the screens run, and shutDown writes them
 * back only once both reads have returned.
 */
#include "frontend/ParamFiles.h"

#include <array>

#include "machine/DosServices.h"
#include "machine/Pc.h"

namespace frontend {

namespace {
constexpr const char* kParamFile = "param.dat";
constexpr const char* kScoreFile = "score.dat";

void writeFile(machine::DosServices& dos, const char* name, std::span<const std::uint8_t> bytes) {
    const auto handle = dos.create(name);
    if (!handle) return;
    dos.write(*handle, bytes);
    dos.close(*handle);
}
}  // namespace

void readRunParams(machine::DosServices& dos, records::RunParams& params) {
    // Bytes beyond the end of a short file count as 0.
    std::array<std::uint8_t, records::ReturnRecord::kReadBytes> buffer{};
    const auto handle = dos.openReadOnly(kParamFile);
    if (!handle) {
        params.stopRequested = 1;
        return;
    }
    const auto count = dos.read(*handle, buffer);
    dos.close(*handle);
    // One byte is enough to go on; a failed or empty read sets the flag that makes runFrontEnd
    // skip runScreens.
    if (!count || *count == 0) {
        params.stopRequested = 1;
        return;
    }
    const records::ReturnRecord read = records::ReturnRecord::fromBytes(buffer);
    // stopRequested is not assigned here, so a successful read never clears it.
    params.firstRun = read.firstRun;
    params.lastScore = read.lastScore;
    params.inputDevice = read.inputDevice;
    params.soundSetting = read.soundSetting;
}

void readScoreTable(machine::DosServices& dos, records::ScoreTable& table) {
    const auto handle = dos.openReadOnly(kScoreFile);
    if (!handle) return;
    // Read into a scratch image first, so that a failed read changes nothing.
    std::array<std::uint8_t, records::kScoreTableBytes> buffer = table.image;
    const auto count = dos.read(*handle, buffer);
    dos.close(*handle);
    if (!count) return;
    // Copies only what was read: after 22 bytes, bytes 22 to 54 keep their earlier values.
    std::copy(buffer.begin(), buffer.begin() + *count, table.image.begin());
}

void writeRunParams(machine::DosServices& dos, const records::RunParams& params) {
    // Written as a ChoiceRecord, whereas readRunParams decodes a ReturnRecord from the same file
    // name.
    writeFile(dos, kParamFile, records::ChoiceRecord::of(params).bytes());
}

void writeScoreTable(machine::DosServices& dos, const records::ScoreTable& table) {
    writeFile(dos, kScoreFile, table.image);
}

}  // namespace frontend
