#pragma once

// Setters for one colour role of a widget's palette.

namespace Tools {
} // namespace Tools
