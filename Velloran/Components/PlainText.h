#pragma once

#include <QString>

// Labels come from the user's files: they are shown as they stand, never read as markup or
// mnemonics.
namespace PlainText {

// A tool tip that shows the text literally, "<" and "&" included.
QString toolTip(const QString& text);
// A menu or button text that shows "&" instead of taking it for a mnemonic.
QString actionText(const QString& text);

} // namespace PlainText
