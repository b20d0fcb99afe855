#pragma once

// Device mode and register name tables.

namespace Tools {
} // namespace Tools
