/*
 * Builds the CRC lookup tables at compile time and runs the byte-at-a-time table loops over them.
 * crc8 folds each byte into an 8-bit remainder. crc16Modbus keeps its 16-bit register as two
 * separate bytes, and each step updates both bytes from the two byte tables.
 */
#include "checksums.h"

namespace {

// Each entry is the remainder of its index after eight left shifts, with the polynomial XORed in
// whenever the top bit leaves, so crc8 needs only one lookup per byte.
constexpr std::array<quint8, 256> makeCrc8Table()
{
    std::array<quint8, 256> table {};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? (crc << 1) ^ 0x1D : crc << 1;
        table[i] = quint8(crc);
    }
    return table;
}

// Shifts right and tests the low bit, because the reflected algorithm takes each byte least
// significant bit first.
constexpr quint16 reflectedCrc16Entry(unsigned i)
{
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    return quint16(crc);
}

// A shift of 0 keeps the low byte of each 16-bit entry; a shift of 8 keeps the high byte.
constexpr std::array<quint8, 256> makeCrc16ByteTable(int shift)
{
    std::array<quint8, 256> table {};
    for (unsigned i = 0; i < 256; ++i)
        table[i] = quint8(reflectedCrc16Entry(i) >> shift);
    return table;
}

} // namespace

namespace Tools {

// Built by the compiler: constant data, no start-up work.
constexpr std::array<quint8, 256> crc8Table = makeCrc8Table();
constexpr std::array<quint8, 256> crc16HiTable = makeCrc16ByteTable(0);
constexpr std::array<quint8, 256> crc16LoTable = makeCrc16ByteTable(8);

static_assert(crc8Table[1] == 0x1D && crc8Table[255] == 0xC4);
static_assert(crc16HiTable[1] == 0xC1 && crc16LoTable[1] == 0xC0);

quint8 crc8(const quint8 *bytes, quint8 lastIndex)
{
    quint8 crc = 0;
    // The unsigned counter cannot wrap before it passes a lastIndex of 255, so all 256 bytes can
    // be covered.
    for (unsigned i = 0; i <= lastIndex; ++i)
        crc = crc8Table[crc ^ bytes[i]];
    return crc;
}

quint8 crc8Of5(const quint8 *bytes)
{
    return crc8(bytes, 4);
}

quint16 crc16Modbus(const quint8 *bytes, quint16 count)
{
    // hi holds the CRC's low byte, which the line carries first.
    quint8 hi = 0xFF;
    quint8 lo = 0xFF;
    for (unsigned i = 0; i < count; ++i) {
        // k is the register's low byte XOR the input byte; the new low byte is the old high byte
        // XOR the entry's low byte, and the new high byte is the entry's high byte alone.
        const quint8 k = hi ^ bytes[i];
        hi = lo ^ crc16HiTable[k];
        lo = crc16LoTable[k];
    }
    // hi, the CRC's low byte, goes on top, so the value comes back byte-swapped.
    return quint16(hi << 8 | lo);
}

} // namespace Tools
