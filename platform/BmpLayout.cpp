// BMP headers to a layout. Sizes and offsets come from the file itself and
// are untrusted: each one is checked against the bytes before anything is
// computed from it, and nothing is read past the end. The checks run in a
// fixed order, from the file header to the rows, so a damaged file always
// gets the same refusal.
#include "platform/BmpLayout.h"

#include "platform/LittleEndian.h"

namespace {

// The file header and biSize: what is needed to know how long the rest is.
constexpr std::size_t kBmpPrefixSize = kBmpFileHeaderSize + 4;
// A 40-byte header is followed by its masks; the longer ones hold them.
constexpr std::uint32_t kInfoSizeWithMasks = 52;
constexpr std::uint32_t kMaxPaletteEntries = 256;

// One run of set bits, or none at all.
bool IsOneRun(std::uint32_t mask) {
  if (mask == 0) return true;
  while ((mask & 1u) == 0) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

}  // namespace

std::uint64_t BmpRowStride(std::uint64_t width, unsigned bitCount) { return (width * bitCount + 31) / 32 * 4; }

void PutBmpFileHeader(std::uint8_t* file, std::uint32_t fileSize, std::uint32_t pixelOffset) {
  file[0] = 'B';
  file[1] = 'M';
  PutLe32(file + 2, fileSize);
  PutLe16(file + 6, 0);
  PutLe16(file + 8, 0);
  PutLe32(file + 10, pixelOffset);
}

BmpRefusal ReadBmpHeaders(const ByteBuffer& file, BmpHeaders* headers) {
  *headers = BmpHeaders();
  const std::uint64_t size = file.size();
  if (size < kBmpPrefixSize) return BmpRefusal::kTooShort;
  const std::uint8_t* b = file.data();
  if (b[0] != 'B' || b[1] != 'M') return BmpRefusal::kNotBmp;
  const std::uint32_t infoSize = GetLe32(b + 14);
  if (infoSize < kBmpInfoHeaderSize) return BmpRefusal::kUnsupportedHeader;
  if (kBmpFileHeaderSize + static_cast<std::uint64_t>(infoSize) > size) return BmpRefusal::kHeaderTruncated;

  BmpHeaders h;
  h.fileSize = GetLe32(b + 2);
  h.pixelOffset = GetLe32(b + 10);
  h.infoSize = infoSize;
  h.width = static_cast<std::int32_t>(GetLe32(b + 18));
  h.height = static_cast<std::int32_t>(GetLe32(b + 22));
  h.planes = GetLe16(b + 26);
  h.bitCount = GetLe16(b + 28);
  h.compression = GetLe32(b + 30);
  h.sizeImage = GetLe32(b + 34);
  h.coloursUsed = GetLe32(b + 46);
  *headers = h;
  return BmpRefusal::kNone;
}

BmpRefusal ReadBmpLayout(const ByteBuffer& file, const BmpLimits& limits, BmpLayout* layout) {
  // Filled in a local record and handed over whole at the end: a refusal
  // leaves the caller's record empty.
  *layout = BmpLayout();
  BmpLayout l;
  const BmpRefusal headerRefusal = ReadBmpHeaders(file, &l.headers);
  if (headerRefusal != BmpRefusal::kNone) return headerRefusal;
  const BmpHeaders& h = l.headers;
  const std::uint64_t size = file.size();
  const std::uint8_t* b = file.data();

  if (h.width <= 0 || h.height == 0) return BmpRefusal::kNoPixels;
  // The most negative height has no positive counterpart; every limit
  // refuses it here.
  const std::int64_t rows = h.height < 0 ? -static_cast<std::int64_t>(h.height) : h.height;
  if (h.width > limits.maxSide || rows > limits.maxSide) return BmpRefusal::kTooLarge;
  if (static_cast<std::int64_t>(h.width) * rows > limits.maxPixels) return BmpRefusal::kTooLarge;
  l.width = h.width;
  l.height = static_cast<int>(rows);
  l.topDown = h.height < 0;
  l.bitCount = h.bitCount;
  l.compression = h.compression;

  const std::uint64_t pixelOffset = h.pixelOffset;
  if (h.bitCount == 8) {
    if (h.compression != kBmpRgb) return BmpRefusal::kUnsupportedCompression;
    // No count means the full 256.
    const std::uint32_t entries = h.coloursUsed == 0 ? kMaxPaletteEntries : h.coloursUsed;
    if (entries > kMaxPaletteEntries) return BmpRefusal::kPaletteDamaged;
    const std::uint64_t paletteAt = kBmpFileHeaderSize + static_cast<std::uint64_t>(h.infoSize);
    const std::uint64_t paletteEnd = paletteAt + 4ULL * entries;
    if (paletteEnd > size || paletteEnd > pixelOffset) return BmpRefusal::kPaletteTruncated;
    l.paletteEntries = entries;
    l.paletteOffset = paletteAt;
  } else if (h.bitCount == 16 || h.bitCount == 24 || h.bitCount == 32) {
    if (h.compression == kBmpRgb) {
      l.redMask = h.bitCount == 16 ? 0x7C00 : 0x00FF0000;
      l.greenMask = h.bitCount == 16 ? 0x03E0 : 0x0000FF00;
      l.blueMask = h.bitCount == 16 ? 0x001F : 0x000000FF;
    } else if (h.compression == kBmpBitfields && h.bitCount != 24) {
      const std::uint64_t masksEnd = kBmpMasksOffset + 12;
      // Behind a short header the masks stand between it and the rows.
      if (masksEnd > size || (h.infoSize < kInfoSizeWithMasks && masksEnd > pixelOffset))
        return BmpRefusal::kMasksTruncated;
      const std::uint32_t masks[3] = {GetLe32(b + kBmpMasksOffset), GetLe32(b + kBmpMasksOffset + 4),
                                      GetLe32(b + kBmpMasksOffset + 8)};
      for (std::uint32_t mask : masks)
        if (!IsOneRun(mask) || (h.bitCount == 16 && mask > 0xFFFF)) return BmpRefusal::kMasksDamaged;
      l.redMask = masks[0];
      l.greenMask = masks[1];
      l.blueMask = masks[2];
    } else {
      return BmpRefusal::kUnsupportedCompression;
    }
  } else {
    return BmpRefusal::kUnsupportedDepth;
  }

  if (pixelOffset < kBmpFileHeaderSize + static_cast<std::uint64_t>(h.infoSize))
    return BmpRefusal::kOffsetInHeader;
  // All rows before the last in full; of the last, its pixels at least.
  // Divisions rather than products: nothing here can wrap.
  const std::uint64_t stride = BmpRowStride(static_cast<std::uint64_t>(h.width), h.bitCount);
  const std::uint64_t lastRowBytes = (static_cast<std::uint64_t>(h.width) * h.bitCount + 7) / 8;
  const std::uint64_t fullRows = static_cast<std::uint64_t>(rows);
  if (pixelOffset > size) return BmpRefusal::kPixelsTruncated;
  const std::uint64_t available = size - pixelOffset;
  if (lastRowBytes > available || (fullRows - 1) > (available - lastRowBytes) / stride)
    return BmpRefusal::kPixelsTruncated;
  l.pixelOffset = pixelOffset;
  l.stride = stride;
  l.lastRowPadded = fullRows <= available / stride;
  *layout = l;
  return BmpRefusal::kNone;
}

BmpChannel BmpChannelOf(std::uint32_t mask) {
  BmpChannel channel;
  if (mask == 0) return channel;
  while ((mask & 1u) == 0) {
    mask >>= 1;
    ++channel.shift;
  }
  while (mask & 1u) {
    mask >>= 1;
    ++channel.bits;
  }
  return channel;
}

std::uint8_t BmpChannelTo8Bits(std::uint32_t pixel, BmpChannel channel) {
  if (channel.bits <= 0) return 0;
  const std::uint32_t value = (pixel >> channel.shift) & (channel.bits >= 32 ? 0xFFFFFFFFu : ((1u << channel.bits) - 1));
  if (channel.bits >= 8) return static_cast<std::uint8_t>(value >> (channel.bits - 8));
  std::uint32_t result = 0;
  int filled = 0;
  while (filled < 8) {
    result = (result << channel.bits) | value;
    filled += channel.bits;
  }
  return static_cast<std::uint8_t>(result >> (filled - 8));
}
