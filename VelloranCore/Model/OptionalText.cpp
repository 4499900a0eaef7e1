/*
 * Converts between std::optional<QString> and a shared text whose null state stands for none.
 */
#include "OptionalText.h"

OptionalText::OptionalText(const std::optional<QString>& text)
    : m_text(text ? SharedText(*text) : SharedText())
{
}

std::optional<QString> OptionalText::value() const
{
    return has_value() ? std::optional(m_text.text()) : std::nullopt;
}
