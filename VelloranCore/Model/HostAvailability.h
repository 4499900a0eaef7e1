#pragma once

// Whether an entry's host answered the last availability check.
enum class HostAvailability { unknown, check, available, unavailable };
