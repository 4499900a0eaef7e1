/*
 * Keeps a text as a tagged pointer, offset and size instead of a QString. Buffer-backed texts hold
 * one reference to their buffer: the constructor takes it over from a QString, a copy adds one,
 * and the destructor gives it back. A text with no buffer is kept as its own address, marked by
 * the low bit. text() rebuilds a QString that shares the buffer.
 */
#include "SharedText.h"

#include "Utils.h"

#include <limits>
#include <utility>

namespace {

// The text of an empty value that is there: a QString that is empty but not null.
constexpr char16_t emptyText[1] = { u'\0' };

} // namespace

SharedText::SharedText(const QString& text)
{
    if (text.isEmpty()) {
        // The marked address makes m_base nonzero, so the empty text stays apart from the default
        // null value.
        m_base = reinterpret_cast<std::uintptr_t>(emptyText) | rawBit;
        return;
    }
    Q_ASSERT(text.size() <= std::numeric_limits<quint32>::max());
    m_size = quint32(text.size());
    const QString::DataPointer& data = text.data_ptr();
    // A text without a header is held by its address alone, with no reference taken.
    if (!data.d) {
        m_base = reinterpret_cast<std::uintptr_t>(data.data()) | rawBit;
        return;
    }
    const bool near = data.freeSpaceAtBegin() <= std::numeric_limits<quint32>::max();
    // The copy QString(text) shares the buffer and adds a reference, which takeBuffer hands over.
    // A start beyond 32 bits gets a fresh buffer at offset 0 instead.
    const Place place = takeBuffer(near ? QString(text) : QString(text.constData(), text.size()));
    m_base = reinterpret_cast<std::uintptr_t>(place.buffer);
    m_offset = quint32(place.offset);
}

SharedText::Place SharedText::takeBuffer(QString&& text)
{
    QString::DataPointer& data = text.data_ptr();
    Q_ASSERT(data.d);
    const qsizetype offset = data.freeSpaceAtBegin();
    // The reference the text held is the caller's now.
    return { std::exchange(data.d, nullptr), offset };
}

QString SharedText::textAt(Buffer* buffer, qsizetype offset, qsizetype size)
{
    // Taken first because the returned QString gives a reference back when it ends.
    buffer->ref();
    return QString(
        QString::DataPointer(buffer, Buffer::dataStart(buffer, alignof(Buffer::AlignmentDummy)) + offset, size));
}

SharedText::SharedText(const SharedText& other)
    : m_base(other.m_base)
    , m_offset(other.m_offset)
    , m_size(other.m_size)
{
    if (m_base && !(m_base & rawBit)) {
        reinterpret_cast<Buffer*>(m_base)->ref();
    }
}

SharedText::SharedText(SharedText&& other) noexcept
    : m_base(std::exchange(other.m_base, 0))
    , m_offset(std::exchange(other.m_offset, 0))
    , m_size(std::exchange(other.m_size, 0))
{
}

// Copy-and-swap: the old value leaves with `other` and drops its reference there.
SharedText& SharedText::operator=(SharedText other) noexcept
{
    std::swap(m_base, other.m_base);
    std::swap(m_offset, other.m_offset);
    std::swap(m_size, other.m_size);
    return *this;
}

SharedText::~SharedText()
{
    if (m_base && !(m_base & rawBit)) {
        // Gives the reference back, and the buffer with the last one.
        const QString::DataPointer dropped(reinterpret_cast<Buffer*>(m_base), nullptr);
    }
}

QString SharedText::text() const
{
    if (!m_base) {
        return QString();
    }
    if (m_base & rawBit) {
        return QString::fromRawData(reinterpret_cast<const QChar*>(start()), m_size);
    }
    return textAt(reinterpret_cast<Buffer*>(m_base), m_offset, m_size);
}

void SharedText::shareWithin(const QString& text)
{
    if (!m_base) {
        return;
    }
    QString shared = this->text();
    Utils::shareWithin(shared, text);
    *this = SharedText(shared);
}

bool operator==(const SharedText& a, const SharedText& b)
{
    // Null differs from empty; otherwise the characters are compared, whatever buffer holds them.
    return a.isNull() == b.isNull() && a.view() == b.view();
}
