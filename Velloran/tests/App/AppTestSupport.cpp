#include "AppTestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Files/URLAccessor.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace AppTestSupport {

class SilentPrompter : public URLAccessPrompter {
public:
    std::optional<QString> runOpenPanel(const QString&, CheckConfigFileOpenSavePanelDelegate&) override
    {
        return std::nullopt;
    }
    std::optional<QString> runSavePanel(const QString&, CheckConfigFileOpenSavePanelDelegate&) override
    {
        return std::nullopt;
    }
    bool confirmNonStandardFile(const AccessorConfig&, const QString&) override { return false; }
    void reportMissingFile(const AccessorConfig&, const QString&) override { }
};

AppFixture::AppFixture()
{
    UserDefaults::setStandard(nullptr);
    Settings::setManager(nullptr);
    documents = std::make_unique<DocumentsController>();
    delegate = std::make_unique<AppDelegate>(documents.get());
    delegate->quit = [this](int code) { quitCode = code; };
    delegate->environmentValue = [this](const char* name) {
        const auto value = environment.find(QByteArray(name));
        return value != environment.end() && value->second ? *value->second : QString();
    };
    delegate->unsetEnvironmentValue = [this](const char* name) { environment.erase(QByteArray(name)); };
    delegate->applicationWillFinishLaunching();
    // Tests answer file access questions themselves, never through a modal panel.
    URLAccessor::setPrompter(std::make_shared<SilentPrompter>());
    Settings::manager().setWelcomeScreenWasShowed(true);
}

AppFixture::~AppFixture()
{
    closeAlerts();
    delegate.reset();
    documents.reset();
    closeAlerts();
    URLAccessor::setPrompter(nullptr);
    Settings::setManager(nullptr);
    UserDefaults::setStandard(nullptr);
}

QString AppFixture::writeConfig(const QByteArray& text)
{
    const QString path = Utils::sshConfigFile();
    QDir().mkpath(QFileInfo(path).path());
    TestSupport::writeFile(path, text);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

QMessageBox* waitForAlert(const QString& objectName)
{
    QMessageBox* found = nullptr;
    TestSupport::waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->objectName() == objectName) {
                found = box;
                return true;
            }
        }
        return false;
    });
    return found;
}

void answer(QMessageBox* box, const QString& buttonName)
{
    if (auto* button = box ? box->findChild<QAbstractButton*>(buttonName) : nullptr) {
        button->click();
    }
    QCoreApplication::processEvents();
}

void closeAlerts()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            box->reject();
        }
    }
    QCoreApplication::processEvents();
    // Boxes that deleted themselves did so with deleteLater(), which a test's loop never reaches.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace AppTestSupport
