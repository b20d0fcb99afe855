// Placeholder until the channel model lands.
