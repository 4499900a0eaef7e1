#pragma once

#include "MainWindow/MainWindowContext.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the detail pane shows that other parts of the program make. Without the options view the pane
// shows no options; without the icon picker its icon button stays disabled.
struct DetailServices {
    // Makes the options view of the selected entry for the pane (the options editor's).
    using OptionsViewFactory = std::function<QWidget*(const MainWindowContext& context, QWidget* parent)>;
    // Shows the icon picker at the anchor; `chosen` gets the icon name (none: no icon), or is not called
    // when the picker is closed without a choice.
    using IconPicker = std::function<void(
        QWidget* anchor, bool forGroup, std::function<void(const std::optional<QString>&)> chosen)>;

    OptionsViewFactory optionsView;
    IconPicker iconPicker;
};
