// Full-screen pictures and portraits, stored in the display's planar layout and
// copied plane by plane under the map mask. Their mask planes are not read.
#include "records/GameCounts.h"
#include "video/EgaPorts.h"
#include "video/EgaScreen.h"
#include "video/shared/PictureData.h"

namespace video {

using namespace ega;

namespace {

constexpr std::size_t kPicturePlaneBytes = 8000;  // 200 rows of 40 bytes
constexpr int kPictureRows = 200;

constexpr int kPortraitRows = 80;
constexpr int kPortraitRowBytes = 10;
constexpr std::size_t kPortraitPlaneBytes = kPortraitRows * kPortraitRowBytes;
// Four planes of 800 bytes fill the first 3200; the last 800 of a slot are skipped.
constexpr std::size_t kPortraitSlotBytes = 4000;
constexpr std::size_t kPortraitBankBytes = records::kColumns * kPortraitSlotBytes;
constexpr int kPortraitBanks = records::kCharacters;
constexpr int kPortraitTopRow = 36;
constexpr std::int32_t kFrameByteColumns[records::kColumns] = {2, 15, 28};  // x 16, 120 and 224

}  // namespace

// Draws on the hidden page. The copy relies on set/reset being off and the bit mask being 0xFF,
// the state endDrawColour leaves.
void EgaScreen::drawPicture(Picture picture) {
    const data::Bytes source = pictureBytes(art_, picture);
    // copyRows checks no bounds, so a short source must be turned away here.
    if (source.size() < 4 * kPicturePlaneBytes) return;
    for (int plane = 0; plane < 4; ++plane) {
        setMapMask(static_cast<std::uint8_t>(1 << plane));
        copyRows(source.subspan(plane * kPicturePlaneBytes, kPicturePlaneBytes), 0, kPictureRows,
                 kRowBytes);
    }
    // The line and box routines never set the map mask themselves; left at one plane, they would
    // draw in that plane alone.
    setMapMask(kAllPlanes);
}

void EgaScreen::drawPortrait(int bank, int k) {
    if (bank < 1 || bank > kPortraitBanks || k < 1 || k > records::kColumns) return;
    // Both numbers count from 1: bank 1, k 3 starts at byte 8000.
    const std::size_t slotAt = (bank - 1) * kPortraitBankBytes + (k - 1) * kPortraitSlotBytes;
    if (art_.portraits.size() < slotAt + 4 * kPortraitPlaneBytes) return;
    const data::Bytes slot = art_.portraits.subspan(slotAt, 4 * kPortraitPlaneBytes);
    // For k = 1 this is 36 * 40 + 2 = 1442.
    const std::int32_t destination = kPortraitTopRow * kRowBytes + kFrameByteColumns[k - 1];
    for (int plane = 0; plane < 4; ++plane) {
        setMapMask(static_cast<std::uint8_t>(1 << plane));
        // Source rows are packed 10 bytes apart, while copyRows advances the destination by a full
        // display row.
        copyRows(slot.subspan(plane * kPortraitPlaneBytes, kPortraitPlaneBytes), destination,
                 kPortraitRows, kPortraitRowBytes);
    }
    setMapMask(kAllPlanes);
}

}  // namespace video
