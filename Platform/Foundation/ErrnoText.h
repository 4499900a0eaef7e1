#pragma once

#include <QString>

// The system's description of an errno value, in the locale's encoding, for error messages.
QString errnoText(int error);
