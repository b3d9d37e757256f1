#include "hosts/core/SoundFontGain.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/core/Loudness.h"
#include "platform/Files.h"

namespace hosts {

namespace {

// What identifies a SoundFont's file: its real place, size and time of its last change.
struct FileStamp {
    std::string path;
    std::uintmax_t size = 0;
    long long changed = 0;  // the file time's count
};

std::optional<FileStamp> stampOf(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(file, error);
    if (error) return std::nullopt;
    FileStamp stamp{real.string(), std::filesystem::file_size(real, error), 0};
    if (error) return std::nullopt;
    const auto time = std::filesystem::last_write_time(real, error);
    if (error) return std::nullopt;
    stamp.changed = static_cast<long long>(time.time_since_epoch().count());
    return stamp;
}

// One line a SoundFont: GAIN_DB SIZE CHANGED PATH (the path to the line's end).
struct Entry {
    double gainDb = 0;
    FileStamp stamp;
};

std::vector<Entry> readEntries(const std::filesystem::path& file) {
    std::vector<Entry> entries;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry e;
        if (!(fields >> e.gainDb >> e.stamp.size >> e.stamp.changed)) continue;
        fields.get();  // the space before the path
        std::getline(fields, e.stamp.path);
        if (!e.stamp.path.empty() && std::isfinite(e.gainDb)) entries.push_back(e);
    }
    return entries;
}

}  // namespace

double SoundFontGains::gainDb(const std::filesystem::path& soundFont) {
    const std::optional<FileStamp> stamp = stampOf(soundFont);
    if (!stamp) return 0;
    std::vector<Entry> entries;
    if (!cacheFile_.empty()) {
        entries = readEntries(cacheFile_);
        for (const Entry& e : entries) {
            if (e.stamp.path == stamp->path && e.stamp.size == stamp->size &&
                e.stamp.changed == stamp->changed)
                return e.gainDb;
        }
    }
    const std::optional<double> measured = measure_ ? measure_(soundFont) : std::nullopt;
    if (!measured || !std::isfinite(*measured)) return 0;
    // (+ 0.0: a gain that rounds to none is no gain, not minus none.)
    const double gain = std::round((kReferenceLufs - *measured) / kStepDb) * kStepDb + 0.0;
    if (cacheFile_.empty()) return gain;
    // Kept for next time, in place of what an older file of that place had; a cache
    // that cannot be written only costs the next start the measure again.
    std::ostringstream text;
    text.precision(3);
    text << std::fixed;
    for (const Entry& e : entries) {
        if (e.stamp.path == stamp->path) continue;
        text << e.gainDb << ' ' << e.stamp.size << ' ' << e.stamp.changed << ' ' << e.stamp.path
             << '\n';
    }
    text << gain << ' ' << stamp->size << ' ' << stamp->changed << ' ' << stamp->path << '\n';
    std::error_code error;
    std::filesystem::create_directories(cacheFile_.parent_path(), error);
    const std::string bytes = text.str();
    // A cache that cannot be written only costs the measure again at the next start.
    static_cast<void>(platform::replaceFile(cacheFile_, bytes));
    return gain;
}

std::filesystem::path SoundFontGains::defaultCacheFile() {
    std::filesystem::path folder;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] != '\0') {
        folder = xdg;
    } else if (const char* local = std::getenv("LOCALAPPDATA"); local != nullptr && local[0]) {
        folder = local;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        folder = std::filesystem::path(home) / ".cache";
    } else {
        return {};
    }
    return folder / "orbalon-frontend" / "soundfont-gains";
}

SoundFontGains::Measure SoundFontGains::songMeasure(std::span<const std::uint8_t> song,
                                                    SongRender render) {
    return [song, render = std::move(render)](
               const std::filesystem::path& soundFont) -> std::optional<double> {
        const std::vector<std::int16_t> sound = render(soundFont, song, kMeasuredSeconds);
        if (sound.empty()) return std::nullopt;
        const double lufs = integratedLoudness(sound.data(), sound.size() / 2);
        if (!std::isfinite(lufs)) return std::nullopt;
        return lufs;
    };
}

}  // namespace hosts
