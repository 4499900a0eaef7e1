#pragma once

#include "App/DocumentsController.h"
#include "App/Responder.h"

#include <QPointer>

// The commands of a document window that act on the document: save, revert to saved, undo and redo
// on the document's undo stack. Asked after the window's other responders.
class DocumentResponder : public Responder {
    Q_OBJECT

public:
    DocumentResponder(InMemoryDocument* document, DocumentsController* documents, QObject* parent = nullptr);

private:
    QPointer<InMemoryDocument> m_document;
    QPointer<DocumentsController> m_documents;
};
