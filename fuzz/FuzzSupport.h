// What the fuzz targets share: a reader over the fuzzer's bytes, a folder of files held
// in memory, and a check that stops the run on a broken guarantee.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/FileSystem.h"

namespace fuzzsupport {

// A broken guarantee is a find like a crash: libFuzzer keeps the input that caused it.
inline void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken guarantee: %s\n", what);
    std::abort();
}

// Takes the fuzzer's bytes from the front; past the end every byte reads as 0.
class Bytes {
  public:
    explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint8_t next() { return at_ < data_.size() ? data_[at_++] : 0; }
    std::span<const std::uint8_t> take(std::size_t count) {
        const std::size_t n = std::min(count, data_.size() - at_);
        const auto part = data_.subspan(at_, n);
        at_ += n;
        return part;
    }
    std::span<const std::uint8_t> rest() { return take(data_.size() - at_); }
    bool empty() const { return at_ >= data_.size(); }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

// A game folder in memory. A written file replaces the old one when it is closed, as
// on the host; a file that is never closed is not written.
class MemoryFolder : public machine::FileSystem {
  public:
    std::map<std::string, std::vector<std::uint8_t>> files;

    std::unique_ptr<machine::OpenFile> openRead(const std::string& name) override {
        const auto found = files.find(name);
        if (found == files.end()) return nullptr;
        return std::make_unique<Reader>(found->second);
    }
    std::unique_ptr<machine::OpenFile> create(const std::string& name) override {
        return std::make_unique<Writer>(files[name]);
    }

    std::optional<std::vector<std::uint8_t>> file(const std::string& name) const {
        const auto found = files.find(name);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }

  private:
    class Reader : public machine::OpenFile {
      public:
        explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
        std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override {
            const std::size_t n = std::min(buffer.size(), bytes_.size() - at_);
            std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
            at_ += n;
            return n;
        }
        std::optional<std::size_t> write(std::span<const std::uint8_t>) override {
            return std::nullopt;
        }
        void close() override {}

      private:
        const std::vector<std::uint8_t>& bytes_;
        std::size_t at_ = 0;
    };

    class Writer : public machine::OpenFile {
      public:
        explicit Writer(std::vector<std::uint8_t>& target) : target_(target) {}
        std::optional<std::size_t> read(std::span<std::uint8_t>) override { return std::nullopt; }
        std::optional<std::size_t> write(std::span<const std::uint8_t> bytes) override {
            written_.insert(written_.end(), bytes.begin(), bytes.end());
            return bytes.size();
        }
        void close() override {
            if (!closed_) target_ = written_;
            closed_ = true;
        }

      private:
        std::vector<std::uint8_t>& target_;
        std::vector<std::uint8_t> written_;
        bool closed_ = false;
    };
};

}  // namespace fuzzsupport
