#pragma once

// Error and information message boxes.

namespace Tools {
} // namespace Tools
