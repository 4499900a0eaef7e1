#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class QMimeData;
class TokenChip;

// A text field whose content is a row of tokens followed by the text being typed. Each token stands
// for one object of the caller (a QVariant); the field shows it as a chip, or as plain text when the
// caller styles it so, and offers a menu per token when the caller fills one.
//
// Typed text becomes tokens at each tokenizing character (by default "," and " "), on Return and when
// the field loses the focus: each piece goes through the tokenizer, and a piece the tokenizer refuses
// is dropped and reported through textRejected(). Pasted and dropped text is split the same way.
// Tokens are selected by a click or with Left/Right from the start of the typed text; Backspace and
// Delete remove the selected token, the Menu key or Shift+F10 opens its menu. A token that the caller
// gives an editing text is edited in place by a double-click or Return on the selected token: Return
// or leaving the editor takes the text through the tokenizer (emptied, the token goes), Escape keeps
// the token as it was. Tokens can be dragged
// to another place of the field (a move) or into another TokenField (a move between fields whose
// tokenizers understand each other's token texts); other programs receive the token texts. A caller
// with objects of its own can carry them whole through drags and the clipboard with a writer and a
// reader of the data.
class TokenField : public QWidget {
    Q_OBJECT

public:
    enum class TokenStyle { chip, plainText };

    // The object of one typed piece; an invalid QVariant refuses the piece.
    using Tokenizer = std::function<QVariant(const QString& text)>;
    // The text shown for an object (also its text on the clipboard and in drags).
    using DisplayText = std::function<QString(const QVariant& object)>;
    using Style = std::function<TokenStyle(const QVariant& object)>;
    // The text an object is edited as in place; none for objects that are not edited as text.
    using EditingText = std::function<std::optional<QString>(const QVariant& object)>;
    // Fills the menu of the token at `index`; a menu left empty is not shown.
    using MenuProvider = std::function<void(QMenu* menu, int index)>;
    // Puts objects into the data of a drag or a copy.
    using MimeWriter = std::function<void(const QVariantList& objects, QMimeData* data)>;
    // The objects of dropped or pasted data; none (or an empty list) refuses it.
    using MimeReader = std::function<std::optional<QVariantList>(const QMimeData* data)>;

    static constexpr const char* mimeType = "application/x-velloran-tokens";

    explicit TokenField(QWidget* parent = nullptr);
    ~TokenField() override;

    void setTokenizer(Tokenizer tokenizer);
    void setDisplayText(DisplayText displayText);
    void setStyle(Style style);
    void setEditingText(EditingText editingText);
    void setMenuProvider(MenuProvider provider);
    // Without them, drags and copies carry the token texts, and drops and pastes are split as typed.
    void setMimeWriter(MimeWriter writer);
    void setMimeReader(MimeReader reader);
    // A field that is not editable takes no typing, paste, drop or removal, and its tokens leave it as
    // copies (a palette to drag from).
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // Whether the field draws the frame and background of a text field (the default).
    void setFrame(bool frame);
    // The characters that end a token while typing and split pasted text.
    void setTokenizingCharacters(const QString& characters);
    QString tokenizingCharacters() const { return m_separators; }
    void setPlaceholderText(const QString& text);

    QVariantList objects() const { return m_objects; }
    // Replaces every token; the typed text is kept. Emits nothing (the caller is the one changing).
    void setObjects(const QVariantList& objects);
    // Replaces or removes one token and emits objectsChanged().
    void replaceObject(int index, const QVariant& object);
    void removeObject(int index);
    // The token texts joined with the first tokenizing character.
    QString text() const;

    // The text typed after the tokens, not yet a token.
    QString pendingText() const;
    // Turns the typed text into tokens now (as Return does).
    void tokenizePendingText();
    // Adds text as if it had been pasted at the end.
    void insertText(const QString& text);

    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // Opens the menu of a token below its chip; false when it has none.
    bool showMenu(int index);
    // The menu a token would show (filled by the provider, owned by the caller); none when empty.
    QMenu* makeMenu(int index, QWidget* parent) const;
    // The data a drag or a copy of these tokens carries (owned by the caller).
    QMimeData* mimeData(const QVariantList& objects) const;

    // Starts editing the token in place; false when it is not edited as text (or the field is not
    // editable).
    bool editToken(int index);
    // The editor of the token being edited in place; none while no token is.
    QLineEdit* tokenEditor() const { return m_tokenEditor; }

    // The chip of a token, for tests and accessibility.
    QWidget* chip(int index) const;
    QLineEdit* lineEdit() const { return m_edit; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The tokens changed through the user (typing, paste, drop, removal, a menu, insert/replace).
    void objectsChanged();
    // A typed, pasted or dropped piece that the tokenizer refused.
    void textRejected(const QString& text);
    // Return was pressed or the field lost the focus.
    void editingFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TokenChip;

    QString displayTextOf(const QVariant& object) const;
    TokenStyle styleOf(const QVariant& object) const;
    bool hasMenu(int index) const;
    void rebuildChips();
    // Places the chips and the line edit, wrapping lines; returns the height used.
    int layoutItems(int width, bool apply);
    void textEdited(const QString& text);
    // Tokenizes the pieces of `text` and inserts them at `index`; returns how many were added.
    int insertPieces(const QString& text, int index, bool keepLast);
    // Inserts the objects of dropped or pasted data at `index`; returns how many were added.
    int insertData(const QMimeData* data, int index);
    int dropIndex(const QPoint& position) const;
    void startDrag(int index);
    void chipClicked(int index, bool menuArea);
    bool handleKey(QKeyEvent* event);
    // Ends the in-place editing of a token, taking its text (commit) or keeping the token as it was.
    void finishTokenEdit(bool commit);
    void placeTokenEditor();

    Tokenizer m_tokenizer;
    DisplayText m_displayText;
    Style m_style;
    EditingText m_editingText;
    MenuProvider m_menuProvider;
    MimeWriter m_mimeWriter;
    MimeReader m_mimeReader;
    bool m_editable = true;
    bool m_frame = true;
    QString m_separators = QStringLiteral(", ");
    QString m_placeholder;
    QVariantList m_objects;
    QList<TokenChip*> m_chips;
    QLineEdit* m_edit;
    int m_selected = -1;
    int m_dropIndex = -1;
    // Set while a drag of this field's token runs: a drop into the same field moves it.
    int m_draggedIndex = -1;
    bool m_dragMovedInside = false;
    // The token being edited in place: its editor, its index and the object it had.
    QLineEdit* m_tokenEditor = nullptr;
    int m_editedIndex = -1;
    QVariant m_editedObject;
};
