/*
 * Finds the SoundFont for General MIDI, checks its structure and sets up the machine's
 * configuration with it. configureSoundFont() drives this: it gathers the places to look in,
 * unless a file was named, lets chooseSoundFont() pick and check one, then stores the path, the
 * synthesizer's maker and the message object in the config. A choice holds either a path or a
 * problem, and a problem is printed at once. SoundFontMessages also prints later reports about
 * loading and hands out the gain. The config keeps a pointer to it, so it must live as long as
 * that pointer is used.
 */
#include "hosts/core/SoundFontSearch.h"

#include "hosts/core/SoundFontGain.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "hosts/MessageText.h"

namespace hosts {

namespace {

// An unset variable and an empty one look the same to the callers, which is how the XDG rules
// treat them.
std::string envOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A path that cannot be examined counts as no file, since the error is dropped.
bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);  // follows links
}

// The extension is compared in lower case, so "GM.SF2" matches too. The lambda takes an unsigned
// char because tolower() is undefined for negative values.
bool hasSoundFontExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".sf2" || extension == ".sf3";
}

// The first SoundFont in a folder by name; empty when it has none or cannot be read.
std::filesystem::path firstInFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // An error while listing ends the loop, and the files found up to then still count.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (hasSoundFontExtension(it->path()) && isFile(it->path())) found.push_back(it->path());
    }
    if (found.empty()) return {};
    // Directory order is unspecified; taking the smallest path makes the choice the same at each
    // start.
    return *std::min_element(found.begin(), found.end());
}

// The bytes go through unsigned char first, as a negative char would be sign-extended and fill the
// higher bits. The bytes 80 01 00 00 give 384.
std::uint32_t little32(const std::array<char, 4>& b) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
}

std::string idOf(const std::array<char, 4>& b) {
    return std::string(b.begin(), b.end());
}

// The size counts the chunk's content alone, without these 8 bytes and without the pad byte after
// an odd size.
struct ChunkHeader {
    std::string id;
    std::uint32_t size = 0;
};

// Seeks to an absolute offset, so callers need not care where the last read ended. `header` is
// changed only when all 8 bytes were read.
bool readChunkHeader(std::istream& in, std::uint64_t at, ChunkHeader& header) {
    std::array<char, 4> id{}, size{};
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(id.data(), 4) || !in.read(size.data(), 4)) return false;
    header = {idOf(id), little32(size)};
    return true;
}

// Reads the four-character type that follows a RIFF or LIST header, such as "sfbk" or "pdta".
bool readId(std::istream& in, std::uint64_t at, std::string& id) {
    std::array<char, 4> b{};
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(b.data(), 4)) return false;
    id = idOf(b);
    return true;
}

// The chunks of a SoundFont's preset data, with the size of one record of each; every
// one holds at least its closing record.
struct PresetChunk {
    const char* id;
    std::uint32_t recordBytes;
};
constexpr std::array<PresetChunk, 9> kPresetChunks = {{{"phdr", 38},
                                                       {"pbag", 4},
                                                       {"pmod", 10},
                                                       {"pgen", 4},
                                                       {"inst", 22},
                                                       {"ibag", 4},
                                                       {"imod", 10},
                                                       {"igen", 4},
                                                       {"shdr", 46}}};

// Collects the chunk headers between `from` and `end`, then looks up each wanted chunk by its id,
// so their order in the file does not matter. Record contents are not read. `reason` is set only
// when the result is false.
bool checkPresetData(std::istream& in, std::uint64_t from, std::uint64_t end, std::string& reason) {
    std::vector<ChunkHeader> chunks;
    for (std::uint64_t at = from; at + 8 <= end;) {
        ChunkHeader chunk;
        if (!readChunkHeader(in, at, chunk)) break;
        chunks.push_back(chunk);
        at += 8 + chunk.size + (chunk.size & 1);
    }
    for (const PresetChunk& wanted : kPresetChunks) {
        const auto it = std::find_if(chunks.begin(), chunks.end(),
                                     [&](const ChunkHeader& c) { return c.id == wanted.id; });
        if (it == chunks.end()) {
            reason = std::string("its preset data has no '") + wanted.id + "' chunk";
            return false;
        }
        // For 'phdr', 76 bytes are two records and pass, while 80 is no multiple of 38 and is
        // refused.
        if (it->size == 0 || it->size % wanted.recordBytes != 0) {
            reason = std::string("its '") + wanted.id + "' chunk has a broken size";
            return false;
        }
    }
    return true;
}

}  // namespace

// The environment is read here alone; soundFontPlaces() works purely from the values it is given.
SoundFontEnvironment SoundFontEnvironment::fromProcess(
    const std::filesystem::path& libraryDefault) {
    return {envOrEmpty("HOME"), envOrEmpty("XDG_DATA_HOME"), envOrEmpty("XDG_DATA_DIRS"),
            libraryDefault};
}

// The order is the order of preference: the synthesizer's default, the fixed system files, then
// the folders, with the user's own data folder last.
SoundFontPlaces soundFontPlaces(const SoundFontEnvironment& environment) {
    SoundFontPlaces places;
    if (!environment.libraryDefault.empty()) places.files.push_back(environment.libraryDefault);
    for (const char* file :
         {"/usr/share/sounds/sf3/default-GM.sf3", "/usr/share/sounds/sf2/default-GM.sf2",
          "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        // The synthesizer's default may be one of these files and is then not listed twice.
        if (std::find(places.files.begin(), places.files.end(), file) == places.files.end()) {
            places.files.emplace_back(file);
        }
    }
    // The XDG base directories: only absolute entries count, and an unset or empty
    // variable means its default.
    std::string dataDirs = environment.dataDirs;
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    std::stringstream dirs(dataDirs);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry, as between the colons of "/a::/b", is not absolute either and is dropped
        // here.
        const std::filesystem::path folder(dir);
        if (folder.is_absolute()) places.folders.push_back(folder / "soundfonts");
    }
    std::filesystem::path dataHome(environment.dataHome);
    // A relative XDG_DATA_HOME is replaced like an unset one. If HOME is empty as well, or itself
    // relative, the path stays relative and the test below leaves the folder out.
    if (!dataHome.is_absolute() && !environment.home.empty()) {
        dataHome = std::filesystem::path(environment.home) / ".local" / "share";
    }
    if (dataHome.is_absolute()) places.folders.push_back(dataHome / "soundfonts");
    return places;
}

// Walks the RIFF structure by its headers, without loading samples or presets, so even a large
// file is checked with a few small reads. Passing means that the sizes fit and the needed chunks
// are there, not that the sound data makes sense.
bool checkSoundFont(const std::filesystem::path& path, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    const std::uint64_t fileBytes = std::filesystem::file_size(path, error);
    if (!in || error) {
        reason = "it cannot be read";
        return false;
    }
    ChunkHeader riff;
    std::string form;
    if (!readChunkHeader(in, 0, riff) || riff.id != "RIFF" || !readId(in, 8, form) ||
        form != "sfbk") {
        reason = "it is not a SoundFont";
        return false;
    }
    // The header's size leaves out its own first 8 bytes. Widening it before the sum keeps a size
    // near 4 GiB from wrapping. A size of 1000 needs 1008 bytes, so a file of 900 is reported as
    // cut short; bytes beyond `end` are ignored.
    const std::uint64_t end = 8 + static_cast<std::uint64_t>(riff.size);
    if (end > fileBytes) {
        reason = "it is cut short (" + std::to_string(fileBytes) + " of " + std::to_string(end) +
                 " bytes)";
        return false;
    }
    bool samples = false, presets = false;
    // The first chunk starts at 12, after "RIFF", the size and "sfbk". The loop asks for 12 bytes
    // because a LIST needs its type besides the 8-byte header.
    for (std::uint64_t at = 12; at + 12 <= end;) {
        ChunkHeader chunk;
        std::string type;
        if (!readChunkHeader(in, at, chunk)) break;
        // Chunks start at even offsets: one of 5 bytes at offset 12 ends at 25, and the next
        // begins at 26.
        const std::uint64_t next = at + 8 + chunk.size + (chunk.size & 1);
        // The pad byte is not counted, so a file whose last odd chunk lacks it still passes.
        if (at + 8 + chunk.size > end) {
            reason = "its '" + chunk.id + "' chunk runs past the end";
            return false;
        }
        if (chunk.id == "LIST" && readId(in, at + 8, type)) {
            if (type == "sdta") samples = true;
            if (type == "pdta") {
                // The inner chunks begin after the LIST header and its type, 12 bytes in, and end
                // where the LIST's content ends.
                if (!checkPresetData(in, at + 12, at + 8 + chunk.size, reason)) return false;
                presets = true;
            }
        }
        at = next;
    }
    // When both parts are absent, the sample data is the one named.
    if (!samples || !presets) {
        reason = samples ? "it has no preset data" : "it has no sample data";
        return false;
    }
    return true;
}

// The first file that exists decides. If it fails the check, its problem is returned and no other
// place is tried, so a broken SoundFont is reported instead of being silently replaced by another.
// A named file likewise has no fallback.
SoundFontChoice chooseSoundFont(const std::optional<std::filesystem::path>& named,
                                const SoundFontPlaces& places) {
    const char* absent = "the MPU-401 counts as absent";
    auto checked = [&](const std::filesystem::path& path) -> SoundFontChoice {
        std::string reason;
        if (checkSoundFont(path, reason)) return {path, {}};
        return {
            {},
            "cannot load SoundFont " + quotedText(path.string()) + ": " + reason + "; " + absent};
    };
    if (named) {
        if (!isFile(*named)) {
            return {{}, "SoundFont " + quotedText(named->string()) + " not found; " + absent};
        }
        return checked(*named);
    }
    for (const auto& file : places.files) {
        if (isFile(file)) return checked(file);
    }
    for (const auto& folder : places.folders) {
        // Just the first file by name is considered in each folder; a folder without one passes
        // the search on to the next.
        const std::filesystem::path found = firstInFolder(folder);
        if (!found.empty()) return checked(found);
    }
    std::string looked;
    for (const auto& folder : places.folders) looked += ", " + quotedText(folder.string());
    return {{},
            "no General MIDI SoundFont found (--soundfont names one; looked for the "
            "synthesizer's default, /usr/share/sounds/sf3 and sf2" +
                looked + "); " + absent};
}

void SoundFontMessages::say(const std::string& line) const {
    std::fprintf(stderr, "%s: %s\n", program_, line.c_str());
}

void configureSoundFont(const std::optional<std::filesystem::path>& named,
                        const SoundFontSynth& synth, machine::MachineConfig& config,
                        SoundFontMessages& messages) {
    // Without an MPU-401 played by the synthesizer no SoundFont is needed: the config stays as it
    // is, and nothing is searched or printed.
    if (config.mpu != machine::MpuState::present ||
        config.midiOutput != machine::MidiOutput::synth) {
        return;
    }
    SoundFontPlaces places;
    // chooseSoundFont() does not look at the places when a file is named, so they can stay empty
    // then.
    if (!named) {
        const std::filesystem::path libraryDefault =
            synth.libraryDefault ? synth.libraryDefault() : std::filesystem::path();
        places = soundFontPlaces(SoundFontEnvironment::fromProcess(libraryDefault));
    }
    const SoundFontChoice choice = chooseSoundFont(named, places);
    // Empty when nothing usable was found; the reason is printed below.
    config.soundFont = choice.path;
    config.soundFontReport = &messages;
    config.midiSynth = synth.make;
    if (!choice.problem.empty()) messages.say(choice.problem);
}

void SoundFontMessages::soundFontLoaded(const std::filesystem::path& soundFont) {
    // The file that plays, and the link that led to it (Debian's default-GM.sf2 is an
    // alternatives link to whichever SoundFont package was installed last).
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(soundFont, error);
    // Made absolute and normalised so that a relative spelling such as "./a.sf2" is not taken for
    // a link.
    const std::filesystem::path named =
        std::filesystem::absolute(soundFont, error).lexically_normal();
    // absolute() resets `error`, so a failure of canonical() shows in the empty path it returned.
    if (!error && !real.empty() && real != named) {
        std::fprintf(stderr, "%s: General MIDI plays SoundFont %s (through %s)\n", program_,
                     quotedText(real.string()).c_str(), quotedText(soundFont.string()).c_str());
        return;
    }
    std::fprintf(stderr, "%s: General MIDI plays SoundFont %s\n", program_,
                 quotedText(soundFont.string()).c_str());
}

// Without a gain store the answer is 0 dB, which is no change in level.
double SoundFontMessages::soundFontGainDb(const std::filesystem::path& soundFont) {
    return gains_ != nullptr ? gains_->gainDb(soundFont) : 0;
}

void SoundFontMessages::synthesizerMissing(const std::string& reason) {
    say("the SoundFont synthesizer cannot be loaded (" + reason +
        "); the MPU-401 counts as absent");
}

// checkSoundFont() reads little more than headers, so a file that passed it can still be one that
// does not load.
void SoundFontMessages::soundFontFailed(const std::filesystem::path& soundFont,
                                        const std::string& reason) {
    std::fprintf(stderr, "%s: cannot load SoundFont %s: %s; the General MIDI music is silent\n",
                 program_, quotedText(soundFont.string()).c_str(), reason.c_str());
}

}  // namespace hosts
