#pragma once

// Whether an entry's host answered the last availability check. One byte: every entry holds one.
enum class HostAvailability : unsigned char { unknown, check, available, unavailable };
