/*
 * Implements a token field: a list of arbitrary objects shown as chips, followed by a line edit
 * for typing new ones. m_objects holds the state. Every change to it ends in rebuildChips, which
 * keeps exactly one TokenChip per object, matched by index, and lays them out. Typed or pasted
 * text is split at separators and turned into objects by the tokenizer. Tokens can be selected
 * with the keyboard, edited in place through a temporary line edit, copied, dragged within or
 * between fields, and given a menu. Callbacks supplied by the owner decide display text, style,
 * menus, editing text and clipboard formats.
 */
#include "Components/TokenField.h"

#include "Components/PlainText.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <utility>

namespace {

// These are pixel measures: the frame inset, the gap between chips, the padding inside a chip, the
// strip kept for a chip's menu arrow, and the narrowest room for typing before the edit wraps to a
// new line.
constexpr int frameMargin = 4;
constexpr int spacing = 4;
constexpr int chipPadding = 7;
constexpr int menuArrowWidth = 12;
constexpr int minimumEditWidth = 60;

} // namespace

// One token of a TokenField: a rounded chip (or plain text) with an optional menu arrow. It starts
// drags and reports clicks to its field; the field owns all state.
class TokenChip : public QWidget {
public:
    // The index is fixed at creation. rebuildChips only adds or removes chips at the end, so chip
    // i always stands for object i.
    TokenChip(TokenField* field, int index)
        : QWidget(field)
        , m_field(field)
        , m_index(index)
    {
        setObjectName(QStringLiteral("token_%1").arg(index));
        setCursor(Qt::ArrowCursor);
    }

    void setContent(const QString& text, TokenField::TokenStyle style, bool menu)
    {
        m_text = text;
        m_style = style;
        m_menu = menu;
        setAccessibleName(text);
        // The tool tip goes through PlainText, so a token's text is shown literally and never read
        // as markup.
        setToolTip(PlainText::toolTip(text));
        update();
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        // A plain token gets one pixel on each side instead of the chip padding. A chip with 50 px
        // of text and a menu is 50 + 14 + 12 = 76 px wide.
        const int padding = m_style == TokenField::TokenStyle::chip ? 2 * chipPadding : 2;
        return QSize(metrics.horizontalAdvance(m_text) + padding + (m_menu ? menuArrowWidth : 0), metrics.height() + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        QColor textColour = colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
        // A half-pixel inset puts the 1-pixel border on pixel centres; the 1.5-pixel vertical
        // inset leaves a margin above and below.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 1.5, -0.5, -1.5);
        // A plain token draws no background unless it is selected.
        if (m_style == TokenField::TokenStyle::chip || m_selected) {
            QColor fill = colours.color(QPalette::Highlight);
            QColor border = fill;
            if (m_selected) {
                textColour = colours.color(QPalette::HighlightedText);
            } else {
                // An unselected chip gets a faint highlight fill with a stronger outline. A
                // selected one keeps the full highlight and uses the highlighted text colour.
                fill.setAlpha(40);
                border.setAlpha(120);
            }
            QPainterPath path;
            // A radius of half the height gives fully round ends.
            path.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
            painter.fillPath(path, fill);
            painter.setPen(QPen(border, 1));
            painter.drawPath(path);
        }
        painter.setPen(textColour);
        const int padding = m_style == TokenField::TokenStyle::chip ? chipPadding : 1;
        QRect textRect = rect().adjusted(padding, 0, -padding, 0);
        if (m_menu) {
            textRect.setRight(textRect.right() - menuArrowWidth);
            // The arrow is centred in the strip kept to the right of the text, nudged one pixel
            // right and one pixel down.
            const QPointF centre(textRect.right() + menuArrowWidth / 2.0 + 1, height() / 2.0 + 1);
            QPainterPath arrow;
            arrow.moveTo(centre + QPointF(-3.5, -2));
            arrow.lineTo(centre + QPointF(3.5, -2));
            arrow.lineTo(centre + QPointF(0, 2));
            arrow.closeSubpath();
            painter.fillPath(arrow, textColour);
        }
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_text);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_pressPosition = event->position().toPoint();
            // The menu area is the arrow strip plus the right padding. On a 76 px chip, presses at
            // x >= 57 open the menu.
            const bool menuArea = m_menu && m_pressPosition.x() >= width() - chipPadding - menuArrowWidth;
            m_field->chipClicked(m_index, menuArea);
            event->accept();
            return;
        }
        // A right click selects the token and opens its menu, if it has one.
        if (event->button() == Qt::RightButton) {
            m_field->setSelectedIndex(m_index);
            m_field->showMenu(m_index);
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // A double click starts an in-place edit; when the field refuses, the base handler gets
        // the event.
        if (event->button() == Qt::LeftButton && m_field->editToken(m_index)) {
            event->accept();
            return;
        }
        QWidget::mouseDoubleClickEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A drag starts once the left button has moved the platform's drag distance from the
        // press. startDrag ignores further requests while a drag is running.
        if ((event->buttons() & Qt::LeftButton)
            && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            m_field->startDrag(m_index);
        }
    }

private:
    // The field is not owned here; it is the chip's parent.
    TokenField* m_field;
    int m_index;
    QString m_text;
    TokenField::TokenStyle m_style = TokenField::TokenStyle::chip;
    bool m_menu = false;
    bool m_selected = false;
    QPoint m_pressPosition;
};

// The line edit is the focus proxy, so focusing the field puts the caret in the edit. Its events
// are filtered, so keys and focus changes go through eventFilter and handleKey first.
TokenField::TokenField(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_edit);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::IBeamCursor);
    m_edit->setObjectName(QStringLiteral("tokenFieldEdit"));
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Drops go to the field, which places them between tokens, and not into the edit's text.
    m_edit->setAcceptDrops(false);
    m_edit->installEventFilter(this);
    // The transparent base lets the field's own frame panel show through the frameless edit.
    QPalette transparent = m_edit->palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(transparent);
    // The connection uses textEdited rather than textChanged, so the field's own setText calls on
    // the edit are not split again.
    connect(m_edit, &QLineEdit::textEdited, this, &TokenField::textEdited);
}

TokenField::~TokenField() = default;

// Setters that change how chips look rebuild them at once. The tokenizer, editing-text and MIME
// callbacks are read only when used, so changing them needs no rebuild.
void TokenField::setTokenizer(Tokenizer tokenizer)
{
    m_tokenizer = std::move(tokenizer);
}

void TokenField::setDisplayText(DisplayText displayText)
{
    m_displayText = std::move(displayText);
    rebuildChips();
}

void TokenField::setStyle(Style style)
{
    m_style = std::move(style);
    rebuildChips();
}

void TokenField::setEditingText(EditingText editingText)
{
    m_editingText = std::move(editingText);
}

void TokenField::setMenuProvider(MenuProvider provider)
{
    m_menuProvider = std::move(provider);
    rebuildChips();
}

void TokenField::setMimeWriter(MimeWriter writer)
{
    m_mimeWriter = std::move(writer);
}

void TokenField::setMimeReader(MimeReader reader)
{
    m_mimeReader = std::move(reader);
}

// A field that is not editable hides the edit and takes neither focus nor drops. Its chips still
// show, and they can only be dragged out as copies.
void TokenField::setEditable(bool editable)
{
    m_editable = editable;
    m_edit->setVisible(editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    setAcceptDrops(editable);
    setCursor(editable ? Qt::IBeamCursor : Qt::ArrowCursor);
    rebuildChips();
}

void TokenField::setFrame(bool frame)
{
    m_frame = frame;
    update();
}

// When tokens are joined back into text, only the first character is used; an empty set joins with
// a comma.
void TokenField::setTokenizingCharacters(const QString& characters)
{
    m_separators = characters;
}

void TokenField::setPlaceholderText(const QString& text)
{
    m_placeholder = text;
    // The placeholder shows only while there are no tokens, and rebuildChips keeps it that way.
    m_edit->setPlaceholderText(m_objects.isEmpty() ? text : QString());
}

void TokenField::setObjects(const QVariantList& objects)
{
    // An open token edit is dropped without committing before the list is replaced. objectsChanged
    // is not emitted, because the owner set the list.
    finishTokenEdit(false);
    m_objects = objects;
    m_selected = -1;
    rebuildChips();
}

void TokenField::replaceObject(int index, const QVariant& object)
{
    if (index < 0 || index >= m_objects.size()) {
        return;
    }
    // The selection is kept, since the indices do not change.
    m_objects[index] = object;
    rebuildChips();
    emit objectsChanged();
}

void TokenField::removeObject(int index)
{
    if (index < 0 || index >= m_objects.size()) {
        return;
    }
    m_objects.removeAt(index);
    // Indices shift after a removal, so the selection is cleared instead of being left on a
    // different token.
    m_selected = -1;
    rebuildChips();
    emit objectsChanged();
}

QString TokenField::text() const
{
    QStringList texts;
    for (const QVariant& object : m_objects) {
        texts.append(displayTextOf(object));
    }
    // With objects a and b and separators ";,", the text is "a;b".
    return texts.join(m_separators.isEmpty() ? QStringLiteral(",") : m_separators.left(1));
}

QString TokenField::pendingText() const
{
    return m_edit->text();
}

void TokenField::tokenizePendingText()
{
    const QString typed = m_edit->text();
    if (typed.isEmpty()) {
        return;
    }
    m_edit->clear();
    // The pending text is appended after the last token and split with no piece held back. Pieces
    // are not trimmed: "x, y" gives "x" and " y".
    if (insertPieces(typed, int(m_objects.size()), false) > 0) {
        emit objectsChanged();
    }
}

void TokenField::insertText(const QString& text)
{
    // What was typed comes before the inserted text, so a paste carries on what was typed, and the
    // whole string is split.
    const QString typed = m_edit->text();
    m_edit->clear();
    if (insertPieces(typed + text, int(m_objects.size()), false) > 0) {
        emit objectsChanged();
    }
}

void TokenField::setSelectedIndex(int index)
{
    // An index out of range clears the selection, and every chip repaints with its own state.
    m_selected = index >= 0 && index < m_objects.size() ? index : -1;
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setSelected(i == m_selected);
    }
}

// A menu is built fresh from the provider on each call. An empty menu counts as no menu and is
// deleted. The caller owns any menu that is returned.
QMenu* TokenField::makeMenu(int index, QWidget* parent) const
{
    if (!m_menuProvider || index < 0 || index >= m_objects.size()) {
        return nullptr;
    }
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("tokenMenu"));
    m_menuProvider(menu, index);
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

bool TokenField::showMenu(int index)
{
    QMenu* menu = makeMenu(index, this);
    if (!menu) {
        return false;
    }
    // The menu is deleted when it closes, since a new one is made for each showing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* anchor = chip(index);
    // The menu opens below the token's chip, or below the whole field when there is no chip at
    // that index.
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : mapToGlobal(QPoint(0, height())));
    return true;
}

// With a writer set, the writer alone fills the data. Otherwise the tokens are joined the way
// text() joins them and stored both as plain text and, as UTF-8, under the field's own type, which
// insertData prefers when reading.
QMimeData* TokenField::mimeData(const QVariantList& objects) const
{
    auto* data = new QMimeData;
    if (m_mimeWriter) {
        m_mimeWriter(objects, data);
        return data;
    }
    QStringList texts;
    for (const QVariant& object : objects) {
        texts.append(displayTextOf(object));
    }
    const QString text = texts.join(m_separators.isEmpty() ? QStringLiteral(",") : m_separators.left(1));
    data->setText(text);
    data->setData(QString::fromLatin1(mimeType), text.toUtf8());
    return data;
}

QWidget* TokenField::chip(int index) const
{
    return index >= 0 && index < m_chips.size() ? m_chips[index] : nullptr;
}

QString TokenField::displayTextOf(const QVariant& object) const
{
    return m_displayText ? m_displayText(object) : object.toString();
}

TokenField::TokenStyle TokenField::styleOf(const QVariant& object) const
{
    return m_style ? m_style(object) : TokenStyle::chip;
}

// A throwaway menu is built and deleted only to learn whether the provider adds anything. This
// runs for every token on each rebuild.
bool TokenField::hasMenu(int index) const
{
    QMenu* menu = makeMenu(index, nullptr);
    delete menu;
    return menu != nullptr;
}

void TokenField::rebuildChips()
{
    // Chips are removed or added only at the end, so chip i keeps index i; their contents are then
    // set again from the objects.
    while (m_chips.size() > m_objects.size()) {
        delete m_chips.takeLast();
    }
    while (m_chips.size() < m_objects.size()) {
        auto* chip = new TokenChip(this, int(m_chips.size()));
        chip->show();
        m_chips.append(chip);
    }
    for (int i = 0; i < m_objects.size(); ++i) {
        m_chips[i]->setContent(displayTextOf(m_objects[i]), styleOf(m_objects[i]), hasMenu(i));
        m_chips[i]->setSelected(i == m_selected);
        m_chips[i]->setEnabled(isEnabled());
    }
    m_edit->setPlaceholderText(m_objects.isEmpty() ? m_placeholder : QString());
    updateGeometry();
    // The layout is applied at the current width at once, so the chips are in place before the
    // next paint.
    layoutItems(width(), true);
    update();
}

// Chips flow left to right and wrap when a chip would pass the right edge. The edit takes the rest
// of the last line, or a line of its own when less than minimumEditWidth is left. With apply set
// to false it only measures, which heightForWidth depends on. The return value is the total
// height.
int TokenField::layoutItems(int width, bool apply)
{
    // Each line is tall enough for both the edit and a chip.
    const int lineHeight = std::max(m_edit->sizeHint().height(), fontMetrics().height() + 6);
    const int left = frameMargin;
    // The right edge never comes closer than minimumEditWidth to the left edge: a width of 40
    // still gives right = 64.
    const int right = std::max(left + minimumEditWidth, width - frameMargin);
    int x = left;
    int y = frameMargin;
    for (TokenChip* chip : std::as_const(m_chips)) {
        // A chip wider than a line is cut down to the line's width.
        const int chipWidth = std::min(chip->sizeHint().width(), right - left);
        // The first chip on a line never wraps, so every line holds at least one chip.
        if (x > left && x + chipWidth > right) {
            x = left;
            y += lineHeight + 2;
        }
        if (apply) {
            // Chips are centred vertically in their line.
            chip->setGeometry(
                x, y + (lineHeight - chip->sizeHint().height()) / 2, chipWidth, chip->sizeHint().height());
        }
        x += chipWidth + spacing;
    }
    if (!m_editable) {
        return y + lineHeight + frameMargin;
    }
    // At width 260 the right edge is 256. A line ending at x = 210 leaves 46 px, which is under
    // 60, so the edit moves to the next line.
    if (x > left && right - x < minimumEditWidth) {
        x = left;
        y += lineHeight + 2;
    }
    if (apply) {
        m_edit->setGeometry(x, y, right - x, lineHeight);
        placeTokenEditor();
    }
    return y + lineHeight + frameMargin;
}

bool TokenField::editToken(int index)
{
    // Editing needs an editable field and an editing-text callback from the owner, and the
    // callback may still decline by returning nullopt.
    if (!m_editable || !m_editingText || index < 0 || index >= m_objects.size()) {
        return false;
    }
    const std::optional<QString> text = m_editingText(m_objects[index]);
    if (!text) {
        return false;
    }
    // Any other open edit is committed first. That can remove the token it belonged to, so the
    // index is checked again.
    finishTokenEdit(true);
    if (index >= m_objects.size()) {
        return false;
    }
    setSelectedIndex(index);
    m_editedIndex = index;
    // The object is kept so that finishing can tell whether the list changed while the editor was
    // open.
    m_editedObject = m_objects[index];
    m_tokenEditor = new QLineEdit(*text, this);
    m_tokenEditor->setObjectName(QStringLiteral("tokenEditor"));
    m_tokenEditor->setAccessibleName(tr("Edit part"));
    m_tokenEditor->installEventFilter(this);
    // The editor widens as its text grows.
    connect(m_tokenEditor, &QLineEdit::textChanged, this, &TokenField::placeTokenEditor);
    placeTokenEditor();
    m_tokenEditor->show();
    m_tokenEditor->raise();
    m_tokenEditor->selectAll();
    m_tokenEditor->setFocus(Qt::OtherFocusReason);
    return true;
}

void TokenField::placeTokenEditor()
{
    if (!m_tokenEditor || m_editedIndex < 0 || m_editedIndex >= m_chips.size()) {
        return;
    }
    // Over the token's chip, widened to its text as far as the field allows.
    const QRect place = m_chips[m_editedIndex]->geometry();
    // Text 80 px wide asks for 80 + 14 + 8 = 102 px.
    const int wanted = m_tokenEditor->fontMetrics().horizontalAdvance(m_tokenEditor->text()) + 2 * chipPadding + 8;
    // The available room reaches to the field's right inset but is never less than the chip's own
    // width.
    const int room = std::max(place.width(), width() - frameMargin - place.left());
    const int height = std::max(place.height(), m_tokenEditor->sizeHint().height());
    m_tokenEditor->setGeometry(place.left(), place.center().y() - height / 2,
        std::min(room, std::max({ place.width(), wanted, minimumEditWidth })), height);
}

void TokenField::finishTokenEdit(bool commit)
{
    if (!m_tokenEditor) {
        return;
    }
    // The members are cleared and the filter removed before the editor is hidden. A focus-out
    // caused by hiding it therefore cannot come back into this method.
    QLineEdit* editor = std::exchange(m_tokenEditor, nullptr);
    const int index = std::exchange(m_editedIndex, -1);
    const QVariant original = std::exchange(m_editedObject, QVariant());
    const QString text = editor->text();
    editor->removeEventFilter(this);
    editor->hide();
    // The editor is deleted with deleteLater, because this can run from inside the editor's own
    // event delivery.
    editor->deleteLater();
    // The row may have changed under the editor: only the token it was opened for is replaced.
    if (!commit || index >= m_objects.size() || m_objects[index] != original) {
        return;
    }
    // Clearing the editor's text removes the token.
    if (text.isEmpty()) {
        removeObject(index);
        return;
    }
    const QVariant object = m_tokenizer ? m_tokenizer(text) : QVariant(text);
    // When the tokenizer gives an invalid object, the text is reported as rejected and the old
    // token stays.
    if (!object.isValid()) {
        emit textRejected(text);
        return;
    }
    // If the object did not change, no signal is emitted.
    if (object != original) {
        replaceObject(index, object);
    }
}

QSize TokenField::sizeHint() const
{
    // The preferred width is fixed at 260, and the height follows from the layout at that width.
    const int width = 260;
    return QSize(width, heightForWidth(width));
}

QSize TokenField::minimumSizeHint() const
{
    return QSize(minimumEditWidth + 2 * frameMargin, m_edit->sizeHint().height() + 2 * frameMargin);
}

int TokenField::heightForWidth(int width) const
{
    // layoutItems is not const, but with apply set to false it only measures and changes nothing.
    return const_cast<TokenField*>(this)->layoutItems(width, false);
}

void TokenField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutItems(width(), true);
}

void TokenField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The frame is a sunken line-edit panel that shows focus while the inner edit has it.
    if (m_frame) {
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = rect();
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
        frame.midLineWidth = 0;
        frame.state |= QStyle::State_Sunken;
        if (m_edit->hasFocus()) {
            frame.state |= QStyle::State_HasFocus;
        }
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    }
    if (m_dropIndex >= 0) {
        // The caret of a drop: before the token at the index, or before the typed text.
        const QWidget* next = m_dropIndex < m_chips.size() ? static_cast<QWidget*>(m_chips[m_dropIndex]) : m_edit;
        const QRect place = next->geometry();
        // The caret is a 2-pixel bar just left of the target, inset 2 pixels at the top and the
        // bottom.
        painter.fillRect(
            QRect(place.left() - 2, place.top() + 2, 2, place.height() - 4), palette().color(QPalette::Highlight));
    }
}

void TokenField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Chips copy the enabled state and are measured with the font, so a change to either rebuilds
    // them.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) {
        rebuildChips();
    }
}

// A click on empty space clears the token selection and puts the caret at the end of the typed
// text.
void TokenField::mousePressEvent(QMouseEvent* event)
{
    setSelectedIndex(-1);
    m_edit->setFocus(Qt::MouseFocusReason);
    m_edit->end(false);
    event->accept();
}

void TokenField::chipClicked(int index, bool menuArea)
{
    setSelectedIndex(index);
    // Focus stays in the edit, so keys keep reaching handleKey while a chip is selected.
    m_edit->setFocus(Qt::MouseFocusReason);
    if (menuArea) {
        showMenu(index);
    }
}

// This runs for user typing and for pastes the edit takes itself. Text is split only once it
// contains a separator, a line break or a tab.
void TokenField::textEdited(const QString& text)
{
    setSelectedIndex(-1);
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\t]"));
    bool hasSeparator = text.contains(lineBreaks);
    for (const QChar separator : std::as_const(m_separators)) {
        hasSeparator = hasSeparator || text.contains(separator);
    }
    if (!hasSeparator) {
        return;
    }
    const int before = int(m_objects.size());
    // keepLast drops the last piece of the split, so it stays in the edit.
    const int added = insertPieces(text, before, true);
    // The piece after the last separator is still being typed.
    QString rest = text;
    // For "a,b,c" with ",", a and b are added and "c" is left in the edit. For "a,", a is added
    // and the edit is left empty.
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        if (m_separators.contains(text[i]) || text[i] == u'\n' || text[i] == u'\r' || text[i] == u'\t') {
            rest = text.mid(i + 1);
            break;
        }
    }
    m_edit->setText(rest);
    if (added > 0) {
        emit objectsChanged();
    }
}

// The text is split on tab, line breaks and each separator. Empty pieces are skipped, so doubled
// separators add nothing. Pieces the tokenizer refuses are reported through textRejected and
// skipped. The rest go in, in order, from the clamped index. The count added is returned, and the
// caller emits objectsChanged.
int TokenField::insertPieces(const QString& text, int index, bool keepLast)
{
    QString pattern = QStringLiteral("[\\r\\n\\t");
    for (const QChar separator : std::as_const(m_separators)) {
        // Each separator is escaped, so characters such as ] or - stay literal inside the
        // character class.
        pattern += QRegularExpression::escape(QString(separator));
    }
    pattern += u']';
    QStringList pieces = text.split(QRegularExpression(pattern));
    if (keepLast && !pieces.isEmpty()) {
        pieces.removeLast();
    }
    int added = 0;
    int at = std::clamp(index, 0, int(m_objects.size()));
    for (const QString& piece : std::as_const(pieces)) {
        if (piece.isEmpty()) {
            continue;
        }
        const QVariant object = m_tokenizer ? m_tokenizer(piece) : QVariant(piece);
        if (!object.isValid()) {
            emit textRejected(piece);
            continue;
        }
        m_objects.insert(at++, object);
        ++added;
    }
    if (added > 0) {
        m_selected = -1;
        rebuildChips();
    }
    return added;
}

// Without a reader, the field's own type is preferred over plain text, and the text is split like
// typing. With a reader, its objects go in whole without the tokenizer, and an empty or missing
// result adds nothing.
int TokenField::insertData(const QMimeData* data, int index)
{
    if (!m_mimeReader) {
        const QString text = data->hasFormat(QString::fromLatin1(mimeType))
            ? QString::fromUtf8(data->data(QString::fromLatin1(mimeType)))
            : data->text();
        return insertPieces(text, index, false);
    }
    const std::optional<QVariantList> objects = m_mimeReader(data);
    if (!objects || objects->isEmpty()) {
        return 0;
    }
    int at = std::clamp(index, 0, int(m_objects.size()));
    for (const QVariant& object : *objects) {
        m_objects.insert(at++, object);
    }
    m_selected = -1;
    rebuildChips();
    return int(objects->size());
}

bool TokenField::eventFilter(QObject* watched, QEvent* event)
{
    // For the token editor, Return or Enter commits and Escape cancels. Losing focus commits too,
    // unless a popup took the focus.
    if (watched == m_tokenEditor && m_tokenEditor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                // Taken here, so that neither ends the dialog around the field.
                finishTokenEdit(key != Qt::Key_Escape);
                m_edit->setFocus(Qt::OtherFocusReason);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            finishTokenEdit(true);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            return handleKey(static_cast<QKeyEvent*>(event));
        }
        // Leaving the edit turns any pending text into tokens and emits editingFinished, again
        // except for popups. Either way the frame repaints to show the new focus state.
        if (event->type() == QEvent::FocusOut) {
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                setSelectedIndex(-1);
                tokenizePendingText();
                emit editingFinished();
            }
            update();
        } else if (event->type() == QEvent::FocusIn) {
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TokenField::handleKey(QKeyEvent* event)
{
    // The caret counts as at the start only when it is before all typed text with nothing
    // selected; only then do Left and Backspace move into the tokens.
    const bool atStart = m_edit->cursorPosition() == 0 && !m_edit->hasSelectedText();
    // Paste is handled here in full. With a reader, pending text is tokenized and the clipboard
    // goes through insertData. Otherwise its text is added to the pending text and split.
    // Returning true stops the edit from pasting as well.
    if (event->matches(QKeySequence::Paste)) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        if (data && m_mimeReader) {
            tokenizePendingText();
            if (insertData(data, int(m_objects.size())) > 0) {
                emit objectsChanged();
            }
        } else if (data && data->hasText()) {
            insertText(data->text());
        }
        return true;
    }
    // Copy takes only the selected token. Without a selection, the edit copies its own text.
    if (event->matches(QKeySequence::Copy) && m_selected >= 0) {
        QApplication::clipboard()->setMimeData(mimeData({ m_objects[m_selected] }));
        return true;
    }
    switch (event->key()) {
    // Left walks back through the tokens, and from the start of the edit it selects the last
    // token. On the first token the key is swallowed, so the caret does not move under the
    // selection.
    case Qt::Key_Left:
        if (m_selected > 0) {
            setSelectedIndex(m_selected - 1);
            return true;
        }
        if (m_selected < 0 && atStart && !m_objects.isEmpty()) {
            setSelectedIndex(int(m_objects.size()) - 1);
            return true;
        }
        return m_selected == 0;
    case Qt::Key_Right:
        if (m_selected >= 0) {
            // Right past the last token clears the selection and hands the keys back to the edit.
            setSelectedIndex(m_selected + 1 < m_objects.size() ? m_selected + 1 : -1);
            return true;
        }
        return false;
    // Backspace at the start first selects the last token, and a second press removes it.
    case Qt::Key_Backspace:
        if (m_selected >= 0) {
            removeObject(m_selected);
            return true;
        }
        if (atStart && !m_objects.isEmpty()) {
            setSelectedIndex(int(m_objects.size()) - 1);
            return true;
        }
        return false;
    case Qt::Key_Delete:
        if (m_selected >= 0) {
            removeObject(m_selected);
            return true;
        }
        return false;
    // The Menu key and Shift+F10 open the selected token's menu.
    case Qt::Key_Menu:
        return m_selected >= 0 && showMenu(m_selected);
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier) {
            return m_selected >= 0 && showMenu(m_selected);
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return on a selected token edits it when that is allowed; otherwise any pending text is
        // tokenized.
        if (m_selected >= 0 && editToken(m_selected)) {
            return true;
        }
        setSelectedIndex(-1);
        tokenizePendingText();
        emit editingFinished();
        // The line edit goes on with Return, so a dialog's default button still answers it.
        return false;
    default:
        // Any key that types text leaves the token selection and goes to the edit.
        if (!event->text().isEmpty()) {
            setSelectedIndex(-1);
        }
        return false;
    }
}

// The result is the first chip the point lies before: above that chip's line, or on its line to
// the left of its centre. A point past every chip gives the count, which means the end.
int TokenField::dropIndex(const QPoint& position) const
{
    for (int i = 0; i < m_chips.size(); ++i) {
        const QRect place = m_chips[i]->geometry();
        const bool sameLine = position.y() < place.bottom() + 2;
        if (sameLine && (position.y() < place.top() - 2 || position.x() < place.center().x())) {
            return i;
        }
    }
    return int(m_chips.size());
}

void TokenField::startDrag(int index)
{
    // Only one drag runs at a time; exec below blocks until the drop has ended.
    if (index < 0 || index >= m_objects.size() || m_draggedIndex >= 0) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData({ m_objects[index] }));
    // The chip's picture follows the cursor, held by its centre.
    QPixmap picture = m_chips[index]->grab();
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    m_draggedIndex = index;
    m_dragMovedInside = false;
    // Tokens of a field that is not editable leave it only as copies.
    const Qt::DropAction action = m_editable ? drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction)
                                             : drag->exec(Qt::CopyAction, Qt::CopyAction);
    // A drop back into this field sets m_dragMovedInside, and that move has already been applied
    // here.
    const int dragged = m_draggedIndex;
    m_draggedIndex = -1;
    // The token is removed only while its index is still in range after the drop.
    if (m_editable && action == Qt::MoveAction && !m_dragMovedInside && dragged < m_objects.size()) {
        // Moved into another field: it is gone from here.
        removeObject(dragged);
    }
}

void TokenField::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags are accepted only by an editable field. With a reader, it must yield objects, and it
    // is run here just to test the data; without one, the data must have text or the field's own
    // type.
    if (!m_editable) {
        return;
    }
    const QMimeData* data = event->mimeData();
    const bool acceptable = m_mimeReader ? m_mimeReader(data).value_or(QVariantList()).size() > 0
                                         : data->hasText() || data->hasFormat(QString::fromLatin1(mimeType));
    if (acceptable) {
        event->acceptProposedAction();
        m_dropIndex = dropIndex(event->position().toPoint());
        update();
    }
}

void TokenField::dragMoveEvent(QDragMoveEvent* event)
{
    // Qt delivers moves only after the enter was accepted, so each move is accepted and the caret
    // follows the pointer.
    m_dropIndex = dropIndex(event->position().toPoint());
    event->acceptProposedAction();
    update();
}

void TokenField::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropIndex = -1;
    update();
    QWidget::dragLeaveEvent(event);
}

void TokenField::dropEvent(QDropEvent* event)
{
    if (!m_editable) {
        event->ignore();
        return;
    }
    const int index = dropIndex(event->position().toPoint());
    m_dropIndex = -1;
    update();
    // A drop from a drag that started in this field moves the object inside the list.
    if (m_draggedIndex >= 0 && event->source() == this) {
        // A move inside this field keeps the object itself.
        const int from = m_draggedIndex;
        // Taking the source out first shifts later indices down, so dragging token 0 before token
        // 3 lands it at 2.
        const int to = index > from ? index - 1 : index;
        m_dragMovedInside = true;
        // The move action, together with m_dragMovedInside, stops startDrag from removing the
        // token afterwards.
        event->setDropAction(Qt::MoveAction);
        event->accept();
        if (from != to) {
            m_objects.move(from, to);
            m_selected = -1;
            rebuildChips();
            emit objectsChanged();
        }
        return;
    }
    const int added = insertData(event->mimeData(), index);
    if (added == 0) {
        event->ignore();
        return;
    }
    // A drop from another TokenField that allows moving is reported as a move, so the source
    // removes its own copy.
    const bool fromField = qobject_cast<TokenField*>(event->source()) && (event->possibleActions() & Qt::MoveAction);
    event->setDropAction(fromField ? Qt::MoveAction : event->proposedAction());
    event->accept();
    emit objectsChanged();
}
