#pragma once

#include <QIcon>

#include <optional>

class QAction;

// The three status dots of menu items (none, available, unavailable) and the three states of an item
// that shows one: mixed shows the grey dot, on the green one and off the red one. An item remembers
// which dot and state it shows, so that callers and tests can read them back.
namespace StatusImage {

enum class Name { none, available, unavailable };
enum class State { mixed = -1, off = 0, on = 1 };

QIcon icon(Name name);
// Shows the dot on the item.
void setImage(QAction* item, Name name);
// The dot the item shows; none when it shows no dot.
std::optional<Name> image(const QAction* item);

// Sets the state and shows its dot.
void setState(QAction* item, State state);
// The item's state; off when it was never set.
State state(const QAction* item);

} // namespace StatusImage
