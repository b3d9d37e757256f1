// Full-screen pictures and portraits, stored in the screen's interleaved layout and
// copied bank by bank into the back buffer.
#include <algorithm>
#include "video/shared/PictureData.h"

#include "records/GameCounts.h"
#include "video/cga/CgaScreen.h"

namespace video::cga {

namespace {

constexpr std::size_t kBankBytes = 8000;  // 100 rows of 80 bytes
constexpr std::size_t kPictureBytes = 2 * kBankBytes;

// Each half holds every other row, so a slot is 80 rows of 80 pixels, 1600 bytes.
constexpr int kPortraitHalfRows = 40;
constexpr int kPortraitRowBytes = 20;
constexpr std::size_t kPortraitHalfBytes = kPortraitHalfRows * kPortraitRowBytes;
constexpr std::size_t kPortraitSlotBytes = 2 * kPortraitHalfBytes;
constexpr std::size_t kPortraitBankBytes = records::kColumns * kPortraitSlotBytes;
constexpr int kPortraitBanks = records::kCharacters;
// Row 36 is even: the portrait's even rows start at bank row 18.
constexpr std::int32_t kPortraitTop = 18 * CgaScreen::kRowBytes;
constexpr std::int32_t kFrameByteColumns[records::kColumns] = {4, 30, 56};  // x 16, 120 and 224

}  // namespace

// Source rows lie end to end, while the destination steps by a full 80-byte screen row, so a
// narrow portrait leaves the bytes beside it alone. No range is tested here: callers check the
// source size first.
void CgaScreen::copyRows(data::Bytes source, std::int32_t destination, int rows, int rowBytes) {
    for (int row = 0; row < rows; ++row) {
        const auto from = source.subspan(static_cast<std::size_t>(row * rowBytes),
                                         static_cast<std::size_t>(rowBytes));
        std::copy(from.begin(), from.end(), backBuffer_.begin() + destination + row * kRowBytes);
    }
}

void CgaScreen::drawPicture(Picture picture) {
    const data::Bytes source = pictureBytes(art_, picture);
    // Short data leaves the back buffer as it was, rather than with half a picture.
    if (source.size() < kPictureBytes) return;
    copyRows(source.first(kBankBytes), 0, kBankRows, kRowBytes);
    // The stored halves meet at byte 8000 but the odd bank starts at 8192, so one straight
    // 16000-byte copy would misplace the odd rows.
    copyRows(source.subspan(kBankBytes, kBankBytes), kOddBankOffset, kBankRows, kRowBytes);
}

void CgaScreen::drawPortrait(int bank, int k) {
    if (bank < 1 || bank > kPortraitBanks || k < 1 || k > records::kColumns) return;
    // Slots are grouped by bank, then k: bank 2, k 3 starts at 4800 + 2 * 1600 = 8000.
    const std::size_t slotAt = static_cast<std::size_t>(bank - 1) * kPortraitBankBytes +
                               static_cast<std::size_t>(k - 1) * kPortraitSlotBytes;
    if (art_.portraits.size() < slotAt + kPortraitSlotBytes) return;
    const data::Bytes slot = art_.portraits.subspan(slotAt, kPortraitSlotBytes);
    // For k 3 this is 1440 + 56 = 1496; the odd rows then start at 1496 + 8192 = 9688.
    const std::int32_t destination = kPortraitTop + kFrameByteColumns[k - 1];
    copyRows(slot.first(kPortraitHalfBytes), destination, kPortraitHalfRows, kPortraitRowBytes);
    copyRows(slot.subspan(kPortraitHalfBytes), destination + kOddBankOffset, kPortraitHalfRows,
             kPortraitRowBytes);
}

}  // namespace video::cga
