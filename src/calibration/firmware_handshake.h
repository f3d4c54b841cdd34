#pragma once

// The numbers of the tachograph's firmware update that its own firmware fixes:
// the image geometry, the manufacturer service that erases and restarts, and
// the restart handshake with its checksum. The simulated tachograph of the
// tests reads them from here too, so the two sides cannot drift apart.

#include <QtGlobal>
#include <array>

namespace ovrant::calibration {

// The image: 328 blocks of 2048 bytes, written from 0x600000 on.
constexpr int kImageSize = 671744;
constexpr int kBlockSize = 2048;
constexpr int kBlockCount = kImageSize / kBlockSize;
constexpr quint32 kFlashBase = 0x600000;
// The SPI flash erased before the transfer: 256 sectors, acknowledged for
// sector 0 and then every fifth one up to 255 (52 acknowledgements).
constexpr int kSpiSectors = 256;
constexpr int kSpiAckStep = 5;

// The manufacturer's service that carries the erase and restart commands.
constexpr quint8 kSidDk = 0xC7;
constexpr quint8 kSidDkPositive = 0x67;
constexpr quint8 kStartEraseSpiCommandHigh = 0x10;
constexpr quint8 kStartEraseSpiCommandLow = 0x53;
constexpr int kSpiEraseProgressTimeoutMs = 10000;
constexpr quint8 kResetTachoCommandHigh = 0x10;
constexpr quint8 kResetTachoCommandLow = 0x52;
constexpr quint8 kResetStageOne = 0x01;
constexpr quint8 kResetStageTwo = 0x02;

// Both answers of the restart carry this service identifier.
constexpr quint8 kResetTachoPositive = 0x67;
// Sent with the second stage: restart without the update screen.
constexpr std::array<quint8, 4> kSilentUpdateFlag = {0x53, 0x49, 0x4C, 0x55};
// Restart delay sent with the second stage, in seconds.
constexpr quint8 kResetTimeoutSeconds = 3;

// The handshake checksum: CRC-32 over word1 then word2, each least
// significant byte first, bits most significant first, no reflection and no
// final inversion.
constexpr quint32 kHandshakeCrcPolynomial = 0x04C11DB7;
constexpr quint32 kHandshakeCrcInitial = 0xFFFFFFFF;

} // namespace ovrant::calibration
