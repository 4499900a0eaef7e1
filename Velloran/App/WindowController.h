#pragma once

#include "VelloranCore/Files/InMemoryDocument.h"

#include <QObject>
#include <QPointer>

class QWidget;

// The controller of one document window. Documents keep their controllers (made by the factory their
// window set-up name is registered with); the documents controller shows and closes windows through
// this face, and closes the windows of a document before the document itself.
class WindowController : public QObject {
    Q_OBJECT

public:
    explicit WindowController(InMemoryDocument* document, QObject* parent = nullptr);
    ~WindowController() override;

    InMemoryDocument* document() const { return m_document; }
    virtual QWidget* window() const = 0;

    // Shows the window and brings it to the front.
    virtual void showWindow();
    // Closes the window without asking anything; the controller is deleted afterwards.
    void closeWindow();

signals:
    // The user asked to close the window (close button, Close command); the documents controller
    // decides whether to ask about unsaved changes first.
    void closeRequested(WindowController* controller);
    void windowClosed(WindowController* controller);

protected:
    // Releases what the window holds (subscriptions, responders) right before it closes.
    virtual void windowWillClose() { }

private:
    QPointer<InMemoryDocument> m_document;
    bool m_closed = false;
};
