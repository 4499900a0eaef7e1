#include "OptionalText.h"

#include "VelloranCore/Foundation/Utils.h"

#include <limits>

namespace {

// The text of an empty value that is there: a QString that is empty but not null.
constexpr char16_t emptyText[1] = { u'\0' };

} // namespace

OptionalText::OptionalText(const std::optional<QString>& text)
{
    if (text) {
        assign(text->isNull() ? QString::fromRawData(reinterpret_cast<const QChar*>(emptyText), 0) : *text);
    }
}

OptionalText::OptionalText(const OptionalText& other)
    : m_base(other.m_base)
    , m_offset(other.m_offset)
    , m_size(other.m_size)
{
    if (m_base && !(m_base & rawBit)) {
        reinterpret_cast<QArrayData*>(m_base)->ref();
    }
}

OptionalText& OptionalText::operator=(const OptionalText& other)
{
    if (this != &other) {
        OptionalText copy(other);
        std::swap(m_base, copy.m_base);
        std::swap(m_offset, copy.m_offset);
        std::swap(m_size, copy.m_size);
    }
    return *this;
}

OptionalText::~OptionalText()
{
    release();
}

std::optional<QString> OptionalText::value() const
{
    return has_value() ? std::optional(text()) : std::nullopt;
}

void OptionalText::shareWithin(const QString& text)
{
    if (!has_value()) {
        return;
    }
    QString shared = this->text();
    Utils::shareWithin(shared, text);
    release();
    assign(shared);
}

bool operator==(const OptionalText& a, const OptionalText& b)
{
    return a.has_value() == b.has_value() && (!a.has_value() || a.text() == b.text());
}

QString OptionalText::text() const
{
    if (m_base & rawBit) {
        return QString::fromRawData(reinterpret_cast<const QChar*>(m_base & ~rawBit), m_size);
    }
    auto* data = reinterpret_cast<QTypedArrayData<char16_t>*>(m_base);
    data->ref();
    return QString(QString::DataPointer(data, reinterpret_cast<char16_t*>(m_base + m_offset), m_size));
}

void OptionalText::assign(const QString& text)
{
    const QString::DataPointer& data = text.data_ptr();
    Q_ASSERT(!text.isNull() && text.size() < qsizetype(none));
    m_size = quint32(text.size());
    if (!data.d) {
        m_base = reinterpret_cast<std::uintptr_t>(data.data()) | rawBit;
        m_offset = 0;
        return;
    }
    const std::ptrdiff_t offset = reinterpret_cast<const char*>(data.data()) - reinterpret_cast<const char*>(data.d);
    Q_ASSERT(offset >= 0 && offset <= std::numeric_limits<quint32>::max());
    data.d->ref();
    m_base = reinterpret_cast<std::uintptr_t>(data.d);
    m_offset = quint32(offset);
}

void OptionalText::release()
{
    if (m_base && !(m_base & rawBit) && !reinterpret_cast<QArrayData*>(m_base)->deref()) {
        QTypedArrayData<char16_t>::deallocate(reinterpret_cast<QTypedArrayData<char16_t>*>(m_base));
    }
    m_base = 0;
    m_offset = 0;
    m_size = none;
}
