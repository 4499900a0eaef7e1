#include "Components/Tracks.h"

#include <QHashFunctions>

#include <algorithm>
#include <climits>
#include <cmath>

int Tracks::countForLength(qreal length, qreal spacing) const
{
    if (m_kind == count) {
        return m_count > 0 ? m_count : 0;
    }
    if (!(m_size > 0) || !std::isfinite(m_size) || !std::isfinite(length) || !std::isfinite(spacing)) {
        return 0;
    }
    const qreal quotient = std::trunc(length / m_size);
    if (!(quotient > -1) || quotient > INT_MAX) {
        return 0;
    }
    // Exact arithmetic always accepts the first candidate; rounding of the division can only make it
    // fail by a step, so the search stays short.
    for (int n = static_cast<int>(quotient); n > 0; --n) {
        const qreal c = (length - (n - 1) * spacing) / n;
        if (length >= (n - 1) * spacing + c * n) {
            return n;
        }
    }
    return 1;
}

qreal Tracks::trackLength(qreal length, qreal spacing) const
{
    if (m_kind == fixed) {
        return m_size > 0 && std::isfinite(m_size) ? m_size : qQNaN();
    }
    const int n = countForLength(length, spacing);
    if (n <= 0) {
        return qQNaN();
    }
    // Spacings longer than the length would make a negative track; a track is at least empty.
    const qreal value = (length - (n - 1) * spacing) / n;
    return std::isfinite(value) ? std::max(value, 0.0) : qQNaN();
}

std::size_t Tracks::hash() const
{
    // Negative zero hashes as zero, as the two compare equal.
    const std::size_t payload = m_kind == count ? qHash(m_count) : qHash(m_size == 0 ? 0.0 : m_size);
    return qHashMulti(0, static_cast<int>(m_kind), payload);
}
