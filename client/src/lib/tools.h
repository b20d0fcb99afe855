#pragma once

// The shared tools. Every user includes this header, so the number-list stream operators are
// seen wherever a list of numbers is streamed (they must win over the toolkit's counted format
// in every translation unit).

#include "checksums.h"
#include "devicenames.h"
#include "displaynumbers.h"
#include "messageboxes.h"
#include "mousewheelguard.h"
#include "numberlists.h"
#include "numbertext.h"
#include "palettesetters.h"
#include "widgetbinders.h"
