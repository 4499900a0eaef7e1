#pragma once

#include "MainWindow/MainWindowContext.h"
#include "Options/OptionsServices.h"

#include "Platform/Foundation/AnyCancellable.h"
#include "Platform/Store/ObjectID.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class ConfigFile;
class OptionsOutlineView;

// The options of the selected entry for the main window's detail pane: the options outline with its
// cells, menus and sheets. Given a window context it follows the sidebar's selection; it can also be
// pointed at an entry directly.
class OptionsPane : public QWidget {
    Q_OBJECT

public:
    // The services reach the outline's menus and help.
    explicit OptionsPane(const OptionsServices& services = {}, QWidget* parent = nullptr);
    OptionsPane(const MainWindowContext& context, const OptionsServices& services, QWidget* parent = nullptr);
    ~OptionsPane() override;

    void setEntry(ConfigFile* document, const std::optional<ObjectID>& entry);
    OptionsOutlineView* outlineView() const { return m_outline; }

private:
    OptionsOutlineView* m_outline;
    std::vector<AnyCancellable> m_cancellables;
};
