// The game folder's files, the same on every system: what differs between them lies in
// the platform layer's whole-file writer and reader.
#include "machine/FileSystem.h"

#include <functional>
#include <vector>

#include "platform/GameFileNames.h"
#include "platform/Text.h"

namespace machine {

namespace {

namespace fs = std::filesystem;

std::string lowered(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The file as messages name it, wherever the player started the program: its whole path.
fs::path shown(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal();
}

class ReadFile : public OpenFile {
  public:
    explicit ReadFile(std::unique_ptr<platform::InputFile> file) : file_(std::move(file)) {}
    std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override {
        if (!file_) return std::nullopt;
        // DOS says a read fault without the system's reason.
        const platform::Result<std::size_t> count = file_->read(buffer);
        if (!count) return std::nullopt;
        return *count;
    }
    std::optional<std::size_t> write(std::span<const std::uint8_t>) override {
        return std::nullopt;
    }
    void close() override { file_.reset(); }

  private:
    std::unique_ptr<platform::InputFile> file_;
};

// The bytes of a file being created, kept until it is closed and then written whole in
// place of the old file: a crash, a kill or a full disk leaves the old file or the new
// one, never a short one.
class ReplacingFile : public OpenFile {
  public:
    using Done = std::function<void(const std::string& error)>;
    ReplacingFile(fs::path path, Done done) : path_(std::move(path)), done_(std::move(done)) {}
    ~ReplacingFile() override { close(); }
    std::optional<std::size_t> read(std::span<std::uint8_t>) override { return std::nullopt; }
    std::optional<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        if (closed_) return std::nullopt;
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }
    void close() override {
        if (closed_) return;
        closed_ = true;
        const platform::Result<> replaced = platform::replaceFile(path_, bytes_);
        done_(replaced ? std::string() : replaced.error().message);
    }

  private:
    fs::path path_;
    Done done_;
    std::vector<std::uint8_t> bytes_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<OpenFile> HostFileSystem::openRead(const std::string& name) {
    if (!isPlainName(name)) return nullptr;
    auto file = platform::openInputFile(directory_ / platform::dosSpelling(directory_, name));
    if (!file) return nullptr;
    return std::make_unique<ReadFile>(std::move(*file));
}

std::unique_ptr<OpenFile> HostFileSystem::create(const std::string& name) {
    if (!isPlainName(name)) return nullptr;
    const fs::path path = directory_ / platform::dosSpelling(directory_, name);
    // A folder, a FIFO or a device is not replaced by a file, and a file the user may not
    // write is left alone (as a read-only file under DOS): the create fails at once.
    if (const auto target = platform::replaceTarget(path); !target) {
        saved(name, platform::utf8FromPath(shown(path)) + ": " + target.error().message);
        return nullptr;
    }
    return std::make_unique<ReplacingFile>(
        shown(path), [this, name](const std::string& why) { saved(name, why); });
}

void HostFileSystem::saved(const std::string& name, const std::string& error) {
    if (error.empty()) {
        failures_.erase(lowered(name));
    } else {
        failures_[lowered(name)] = error;
    }
}

std::optional<std::string> HostFileSystem::saveFailure(const std::string& name) const {
    const auto found = failures_.find(lowered(name));
    if (found == failures_.end()) return std::nullopt;
    return found->second;
}

}  // namespace machine
