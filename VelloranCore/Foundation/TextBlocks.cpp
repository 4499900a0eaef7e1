#include "TextBlocks.h"

#include <algorithm>
#include <utility>

QString TextBlocks::copy(QStringView text)
{
    const qsizetype size = text.size();
    if (size == 0 || size > largestShared) {
        return text.toString();
    }
    if (m_block.isNull() || m_block.size() - m_used < size) {
        const qsizetype next = m_block.isNull() ? firstBlockSize : std::min(2 * m_block.size(), blockSize);
        m_block = QString(next, Qt::Uninitialized);
        m_used = 0;
    }
    // The characters past those copied so far are no string's: they are written in place, though other
    // strings hold the block.
    QString::DataPointer part = m_block.data_ptr();
    part.ptr += m_used;
    part.size = size;
    std::copy(text.utf16(), text.utf16() + size, part.ptr);
    m_used += size;
    return QString(std::move(part));
}
