// A window's change of a host name: through EntryEdit it builds; through the model's setter it must not.
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"

#include <QLineEdit>

void probeEdit(QLineEdit& field, ConfigEntry& entry, KeyValue& option)
{
#ifdef VELLORAN_PROBE_RAW_SETTER
    entry.setHostName(field.text());
    entry.setPort(0);
    option.setValue(field.text());
#else
    EntryEdit::setField(entry, EntryEdit::Field::hostName, field.text());
    EntryEdit::changeOptionValue(option, field.text());
#endif
}
