#pragma once

// Display number helpers: formatting with decimals, scale steps, nearest value, range snapping.

namespace Tools {
} // namespace Tools
