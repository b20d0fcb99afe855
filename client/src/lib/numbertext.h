#pragma once

// Number and text utilities.

namespace Tools {
} // namespace Tools
