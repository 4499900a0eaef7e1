#pragma once

// Only test and bench targets have this folder on their include path (the CMake target
// VelloranTestAccess). The model's test gate (VelloranCore/Model/ModelTestGate.h) lets ModelTestAccess
// through only where this header is found.
