#pragma once

#include <QtGlobal>

// The spacings every view uses, in device-independent pixels.
inline constexpr qreal sizeSmall = 4.0;
inline constexpr qreal sizeRegular = 8.0;
// Settable, as views of the application may adjust it once at start-up.
inline qreal sizeLarge = 20.0;
