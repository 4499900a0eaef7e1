#include "OptionsFixture.h"

#include "Velloran/App/ActionRouter.h"
#include "Velloran/Options/AddOptionMenu.h"
#include "Velloran/Options/AddOptionMenuResponder.h"
#include "Velloran/Options/CustomOptionDialog.h"
#include "Velloran/Options/ForwardingDialog.h"
#include "Velloran/Options/OptionCellDelegate.h"
#include "Velloran/Options/OptionContextMenu.h"
#include "Velloran/Options/OptionLookup.h"
#include "Velloran/Options/OptionsGallery.h"
#include "Velloran/Options/OptionsOutlineView.h"
#include "Velloran/Options/OptionsPane.h"
#include "Velloran/Options/OptionsResponder.h"
#include "Velloran/Options/OptionsTreeModel.h"
#include "VelloranCore/Foundation/Clipboard.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QSet>

namespace {

// The clipboard as the core sees it, kept in memory.
class MemoryClipboard final : public Clipboard {
public:
    void setContents(const QList<Format>& formats) override { contents = formats; }
    QList<Format> contents;
};

class OptionsResponderTest : public OptionsFixture {
protected:
    void build(const QByteArray& config, const QString& alias)
    {
        openConfig(config);
        window = std::make_unique<QWidget>();
        router = new ActionRouter(window.get());
        options = new OptionsResponder(document.get(), window.get(), window.get());
        adding = new AddOptionMenuResponder(document.get(), window.get(), window.get());
        options->setSelectedEntry(document.get(), entry(alias)->objectID());
        adding->setSelectedEntry(document.get(), entry(alias)->objectID());
        router->addWindowResponder(options);
        router->addWindowResponder(adding);
        pane = new OptionsPane(window.get());
        pane->setEntry(document.get(), entry(alias)->objectID());
        window->resize(700, 500);
        window->show();
    }
    template <class T> T* openDialog() const
    {
        for (T* dialog : window->findChildren<T*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }
    void closeDialogs() const
    {
        for (QDialog* dialog : window->findChildren<QDialog*>()) {
            dialog->reject();
        }
        QCoreApplication::processEvents();
    }
    QVariant uri(const QString& alias, const QString& key, int n = 0) const
    {
        return OptionLookup::value(*option(alias, key, n));
    }

    std::unique_ptr<QWidget> window;
    ActionRouter* router = nullptr;
    OptionsResponder* options = nullptr;
    AddOptionMenuResponder* adding = nullptr;
    OptionsPane* pane = nullptr;
};

TEST_F(OptionsResponderTest, EditOpensTheEditorThatFitsTheKeyword)
{
    build("Host web\n\tLocalForward 8080 localhost:80\n\tLocalForward /tmp/web.sock localhost:80\n"
          "\tRemoteForward 1080\n\tForwardAgent yes\n\tIdentitiesOnly yes\n\tCertificateFile ~/.ssh/c.pub\n"
          "\tIdentityFile ~/.ssh/id\n",
        QStringLiteral("web"));
    struct Case {
        const char* key;
        int n;
        const char* editor;
    };
    const Case cases[] = {
        { "LocalForward", 0, "forwarding" },
        { "LocalForward", 1, "custom" },
        { "RemoteForward", 0, "custom" },
        { "ForwardAgent", 0, "custom" },
        { "IdentitiesOnly", 0, "custom" },
        { "CertificateFile", 0, "custom" },
        { "IdentityFile", 0, "chooser" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.n));
        ASSERT_TRUE(
            router->send(QStringLiteral("editOption:"), uri(QStringLiteral("web"), QString::fromLatin1(c.key), c.n)));
        const std::string editor = c.editor;
        EXPECT_EQ(openDialog<ForwardingDialog>() != nullptr, editor == "forwarding");
        EXPECT_EQ(openDialog<CustomOptionDialog>() != nullptr, editor == "custom");
        EXPECT_EQ(openDialog<QFileDialog>() != nullptr, editor == "chooser");
        if (auto* custom = openDialog<CustomOptionDialog>()) {
            EXPECT_EQ(custom->keyText(), QString::fromLatin1(c.key));
            // Confirming without a change keeps the line as it is.
            custom->accept();
        }
        closeDialogs();
    }
    save();
    EXPECT_TRUE(read(QStringLiteral("config")).contains("LocalForward /tmp/web.sock localhost:80"));
    EXPECT_TRUE(read(QStringLiteral("config")).contains("IdentitiesOnly yes"));
}

TEST_F(OptionsResponderTest, RemoveDisableAndTheirUndo)
{
    build("Host web\n\tCompression yes\n\tServerAliveInterval 30\n", QStringLiteral("web"));
    ASSERT_TRUE(router->send(
        QStringLiteral("disableOrEnableOption:"), uri(QStringLiteral("web"), QStringLiteral("Compression"))));
    EXPECT_TRUE(option(QStringLiteral("web"), QStringLiteral("Compression"))->disabled());
    document->managedObjectContext()->processPendingChanges();
    ASSERT_TRUE(router->send(
        QStringLiteral("removeOption:"), uri(QStringLiteral("web"), QStringLiteral("ServerAliveInterval"))));
    EXPECT_EQ(option(QStringLiteral("web"), QStringLiteral("ServerAliveInterval")), nullptr);
    EXPECT_EQ(pane->outlineView()->optionsModel()->rowCount(pane->outlineView()->optionsModel()->index(2, 0)), 1);
    document->undoManager()->undo();
    EXPECT_NE(option(QStringLiteral("web"), QStringLiteral("ServerAliveInterval")), nullptr);
    document->undoManager()->undo();
    EXPECT_FALSE(option(QStringLiteral("web"), QStringLiteral("Compression"))->disabled());
    // A command for an option of a store a revert replaced does nothing.
    EXPECT_FALSE(OptionLookup::option(document.get(), QStringLiteral("x-coredata://nothing/KeyValue/p1")));
}

TEST_F(OptionsResponderTest, MenusOfferEveryRowActionAndNothingForApplicationOptions)
{
    build("Host web\n\tLocalForward 8080 localhost:80\n\t#VELLORANPassword ABC\n\tCompression yes\n",
        QStringLiteral("web"));
    const auto titles = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                list.append(action->text());
            }
        }
        return list;
    };
    OptionContextMenu forwarding(*option(QStringLiteral("web"), QStringLiteral("LocalForward")), pane->outlineView());
    EXPECT_EQ(titles(&forwarding),
        (QStringList { QStringLiteral("Edit"), QStringLiteral("Copy Command"), QStringLiteral("Disable"),
            QStringLiteral("Show Documentation"), QStringLiteral("Delete") }));
    OptionContextMenu password(
        *option(QStringLiteral("web"), QStringLiteral("#VELLORANPassword")), pane->outlineView());
    EXPECT_EQ(titles(&password),
        (QStringList { QStringLiteral("Copy"), QStringLiteral("Show"), QStringLiteral("Show Documentation"),
            QStringLiteral("Delete") }));
    // Every hover button of a row has its command in the row's menu.
    OptionsTreeModel* model = pane->outlineView()->optionsModel();
    const QModelIndex forwardRow
        = model->indexOf(option(QStringLiteral("web"), QStringLiteral("LocalForward"))->objectID());
    QSet<QString> selectors;
    for (QAction* action : forwarding.actions()) {
        selectors.insert(action->property(ActionRouter::selectorProperty).toString());
    }
    for (const auto& [button, rect] : pane->outlineView()->cellDelegate()->buttons(QRect(0, 0, 600, 26), forwardRow)) {
        Q_UNUSED(rect)
        const QString selector = button == OptionCellDelegate::Button::remove ? QStringLiteral("removeOption:")
            : button == OptionCellDelegate::Button::edit                      ? QStringLiteral("editOption:")
                                                                              : QStringLiteral("showOptionHelp:");
        EXPECT_TRUE(selectors.contains(selector)) << selector.toStdString();
    }

    auto clipboard = std::make_shared<MemoryClipboard>();
    Clipboard::setCurrent(clipboard);
    ASSERT_TRUE(router->send(
        QStringLiteral("copyForwardingCommand:"), uri(QStringLiteral("web"), QStringLiteral("LocalForward"))));
    ASSERT_FALSE(clipboard->contents.isEmpty());
    EXPECT_EQ(clipboard->contents.first().second, QByteArray("ssh -nNT -L 8080:localhost:80 web"));
    Clipboard::setCurrent(nullptr);

    // The application-options entry of the add menu is off for the global entry.
    AddOptionMenu menu(pane->outlineView());
    menu.validate();
    QAction* appOption = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->objectName() == QLatin1String("appOption")) {
            appOption = action;
        }
    }
    ASSERT_NE(appOption, nullptr);
    EXPECT_TRUE(router->validate(QStringLiteral("addOptionMenuValidate:"), appOption));
    adding->setSelectedEntry(document.get(), document->globalConfigEntry()->objectID());
    EXPECT_FALSE(router->validate(QStringLiteral("addOptionMenuValidate:"), appOption));
}

TEST_F(OptionsResponderTest, CollapsedGroupsAreKeptForEveryEntry)
{
    build("Host web\n\tCompression yes\nHost db\n\tBatchMode yes\n", QStringLiteral("web"));
    OptionsOutlineView* outline = pane->outlineView();
    const QModelIndex others = outline->optionsModel()->index(2, 0);
    ASSERT_EQ(others.data(OptionsTreeModel::KeyRole).toString(), QStringLiteral("others"));
    EXPECT_TRUE(outline->isExpanded(others));
    outline->collapse(others);
    EXPECT_TRUE(Settings::manager().collapsedKeyValueGroups().contains(QStringLiteral("others")));
    pane->setEntry(document.get(), entry(QStringLiteral("db"))->objectID());
    EXPECT_FALSE(outline->isExpanded(outline->optionsModel()->index(2, 0)));
    EXPECT_TRUE(outline->isExpanded(outline->optionsModel()->index(0, 0)));
    outline->expand(outline->optionsModel()->index(2, 0));
    EXPECT_FALSE(Settings::manager().collapsedKeyValueGroups().contains(QStringLiteral("others")));
}

TEST(OptionsGallery, WritesEveryPicture)
{
    TestSupport::TempHome home;
    QTemporaryDir output;
    const QStringList written = OptionsGallery::render(QDir(output.path()));
    for (const char* name : { "options-outline", "custom-option-editor", "forwarding-editor", "forwarding-local",
             "forwarding-local-localhost", "forwarding-remote", "forwarding-remote-localhost",
             "authentication-password", "authentication-port-knocking", "authentication-port-check" }) {
        const QString path = output.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        EXPECT_TRUE(written.contains(path)) << name;
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << name;
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GE(colours.size(), 8) << name;
    }
}

} // namespace
