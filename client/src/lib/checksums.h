#pragma once

// CRC-8 and Modbus CRC-16 checksums.

namespace Tools {
} // namespace Tools
