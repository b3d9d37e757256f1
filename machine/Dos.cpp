/*
 * Serves files through a small table of handles, and console input straight from the keyboard ring
 * in the BIOS data area. Input calls make a service call first, then work at the ring's head:
 * checkBreak takes out a break key there, and takeChar removes a key or halts until one comes. A
 * key without a character takes two reads, and pendingScan_ carries its scan code between them, so
 * it is looked at before the ring.
 */
#include "machine/Dos.h"

#include "machine/Bios.h"
#include "machine/FileSystem.h"
#include "machine/Machine.h"

namespace machine {

namespace {
// Handle of table slot 0; the eight slots give handles 5 to 12.
constexpr std::uint16_t kFirstHandle = 5;
}

Dos::Dos(Machine& machine, FileSystem& files) : machine_(machine), files_(files) {}

Dos::~Dos() = default;

std::optional<std::uint16_t> Dos::openReadOnly(std::string_view name) {
    machine_.serviceCall();
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        if (handles_[i]) continue;
        // A failed open stores null, so the slot stays free. With slots 0 and 1 taken, the file
        // gets handle 7.
        handles_[i] = files_.openRead(std::string(name));
        if (!handles_[i]) return std::nullopt;
        return static_cast<std::uint16_t>(i + kFirstHandle);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> Dos::create(std::string_view name) {
    machine_.serviceCall();
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        if (handles_[i]) continue;
        handles_[i] = files_.create(std::string(name));
        if (!handles_[i]) return std::nullopt;
        return static_cast<std::uint16_t>(i + kFirstHandle);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> Dos::read(std::uint16_t handle, std::span<std::uint8_t> buffer) {
    const std::size_t i = static_cast<std::size_t>(handle) - kFirstHandle;
    // Turns away the standard handles 0 to 4, numbers past the table and slots without an open
    // file.
    if (handle < kFirstHandle || i >= handles_.size() || !handles_[i]) return std::nullopt;
    // The count must fit in 16 bits, so one call reads at most 0xFFFF bytes even into a larger
    // buffer.
    const auto count =
        handles_[i]->read(buffer.first(std::min<std::size_t>(buffer.size(), 0xFFFF)));
    if (!count) return std::nullopt;
    return static_cast<std::uint16_t>(*count);
}

std::optional<std::uint16_t> Dos::write(std::uint16_t handle, std::span<const std::uint8_t> bytes) {
    const std::size_t i = static_cast<std::size_t>(handle) - kFirstHandle;
    if (handle < kFirstHandle || i >= handles_.size() || !handles_[i]) return std::nullopt;
    // Longer data is cut to 0xFFFF bytes; the caller has to compare the count and write the rest
    // itself.
    const auto count = handles_[i]->write(bytes.first(std::min<std::size_t>(bytes.size(), 0xFFFF)));
    if (!count) return std::nullopt;
    return static_cast<std::uint16_t>(*count);
}

bool Dos::close(std::uint16_t handle) {
    const std::size_t i = static_cast<std::size_t>(handle) - kFirstHandle;
    if (handle < kFirstHandle || i >= handles_.size() || !handles_[i]) return false;
    handles_[i]->close();
    handles_[i].reset();
    return true;
}

InterruptHandler* Dos::getVector(std::uint8_t number) {
    machine_.serviceCall();
    return machine_.vector(number);
}

void Dos::setVector(std::uint8_t number, InterruptHandler* handler) {
    // DOS writes both words of the vector with interrupts disabled.
    const bool flags = machine_.saveFlags();
    machine_.cli();
    machine_.setVector(number, handler);
    // Puts back the saved state instead of enabling, so a caller that had interrupts off keeps
    // them off.
    machine_.restoreFlags(flags);
}

bool Dos::charWaiting() {
    // The second half of a two-read key counts as waiting even when the ring is empty.
    if (pendingScan_) return true;
    return machine_.readWord(bda::kSegment, bda::kBufferHead) !=
           machine_.readWord(bda::kSegment, bda::kBufferTail);
}

void Dos::checkBreak() {
    // The pending scan code is the next input, so the ring has to wait until it is read.
    if (pendingScan_) return;
    const std::uint16_t head = machine_.readWord(bda::kSegment, bda::kBufferHead);
    if (head == machine_.readWord(bda::kSegment, bda::kBufferTail)) return;
    const std::uint16_t word = machine_.readWord(bda::kSegment, head);
    // Ctrl-C is known by character 3 with any scan code, Ctrl-Break by a word that is all zero.
    // Only the key at the head is tested, so a break key behind other keys waits until they are
    // read.
    const bool ctrlC = (word & 0xFF) == 0x03;
    const bool ctrlBreak = word == 0x0000;
    if (!ctrlC && !ctrlBreak) return;
    // DOS takes the break key out of the queue and runs its break handler, which ends
    // the program; here that is the orderly stop every host offers.
    std::uint16_t next = static_cast<std::uint16_t>(head + 2);
    // The end offset is exclusive: in a ring from 0x1E to 0x3E, a head at 0x3C steps to 0x3E and
    // wraps to 0x1E.
    if (next >= machine_.readWord(bda::kSegment, bda::kBufferEnd)) {
        next = machine_.readWord(bda::kSegment, bda::kBufferStart);
    }
    machine_.writeWord(bda::kSegment, bda::kBufferHead, next);
    machine_.requestStop();
    machine_.serviceCall();  // the stop takes effect here, in the main program
}

bool Dos::consoleInputStatus() {
    machine_.serviceCall();
    checkBreak();
    return charWaiting();
}

std::uint8_t Dos::takeChar(bool withBreakCheck) {
    for (;;) {
        if (withBreakCheck) checkBreak();
        if (pendingScan_) {
            const std::uint8_t scan = *pendingScan_;
            pendingScan_.reset();
            return scan;
        }
        const std::uint16_t head = machine_.readWord(bda::kSegment, bda::kBufferHead);
        const std::uint16_t tail = machine_.readWord(bda::kSegment, bda::kBufferTail);
        if (head == tail) {
            // The ring is read again after each halt, since what ended it need not be a key. The
            // break check is repeated too, so Ctrl-C typed during the wait is caught.
            machine_.halt();
            continue;
        }
        const std::uint8_t character = machine_.readByte(bda::kSegment, head);
        const std::uint8_t scan =
            machine_.readByte(bda::kSegment, static_cast<std::uint16_t>(head + 1));
        std::uint16_t next = static_cast<std::uint16_t>(head + 2);
        if (next >= machine_.readWord(bda::kSegment, bda::kBufferEnd)) {
            next = machine_.readWord(bda::kSegment, bda::kBufferStart);
        }
        // The head moves only after both bytes are read; until then the entry still counts as
        // occupied.
        machine_.writeWord(bda::kSegment, bda::kBufferHead, next);
        // The up arrow, character 0 and scan 0x48, gives 0 now and 0x48 on the next call. An
        // all-zero word gives a single 0 and leaves nothing pending.
        if (character == 0 && scan != 0) pendingScan_ = scan;
        return character;
    }
}

std::uint8_t Dos::readCharNoEcho() {
    machine_.serviceCall();
    return takeChar(true);
}

std::uint8_t Dos::directConsoleInput() {
    machine_.serviceCall();
    // Without the check, Ctrl-C comes back as the plain character 3.
    return takeChar(false);
}

void Dos::printString(std::string_view text) {
    machine_.serviceCall();
    const std::size_t end = text.find('$');
    // With no "$" in the text, find gives npos and substr takes all of it.
    machine_.consoleOutput(text.substr(0, end));
}

void Dos::closeAllFiles() {
    for (auto& handle : handles_) {
        if (handle) handle->close();
        handle.reset();
    }
}

}  // namespace machine
