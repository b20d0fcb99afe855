#pragma once

// Two-way binders between input widgets.

namespace Tools {
} // namespace Tools
