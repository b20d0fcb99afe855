#pragma once

// CRC-8 and Modbus CRC-16 checksums.

#include <QtGlobal>
#include <array>

namespace Tools {

// CRC-8 remainders for polynomial 0x1D, most significant bit first.
extern const std::array<quint8, 256> crc8Table;
// The two byte tables of the Modbus serial line's table-driven CRC-16: the low and the high byte
// of the reflected (0xA001) table entry.
extern const std::array<quint8, 256> crc16HiTable;
extern const std::array<quint8, 256> crc16LoTable;

// CRC-8/GSM-A of the bytes at indexes 0 to lastIndex inclusive (lastIndex + 1 bytes).
quint8 crc8(const quint8 *bytes, quint8 lastIndex);
// CRC-8/GSM-A of exactly five bytes.
quint8 crc8Of5(const quint8 *bytes);
// CRC-16/MODBUS with its bytes swapped, so that writing the result high byte first gives the
// order on the line. A count of 0 gives 0xFFFF without reading the buffer.
quint16 crc16Modbus(const quint8 *bytes, quint16 count);

} // namespace Tools
