#pragma once

// Number-list stream operators, text forms and dumps.

namespace Tools {
} // namespace Tools
