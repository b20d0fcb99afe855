#pragma once

// Keeps mouse-wheel events away from unfocused input widgets.

namespace Tools {
} // namespace Tools
