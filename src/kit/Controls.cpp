/*
 * Builds controls with their object names and twip geometry, and reads and writes one-line and
 * several-line boxes through one set of functions. These cast the widget to QLineEdit or
 * QPlainTextEdit; a widget of another kind is left alone, or reads as a null string. HandedText
 * builds on them: it fills a box through setBoxText() and later compares what boxRawText() reads
 * with what the box showed then, to tell whether the handed text still counts.
 */
#include "Controls.h"

#include "DesignFont.h"
#include "kit/Twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTextDocument>

#include <limits>

namespace bv {

void place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(twipsRect(left, top, width, height));
}

namespace {

// A command button whose caption wraps onto a second line when it is wider than the button, as the
// captions of the main menu's buttons do ("Customer Contact", "Custom Programming").
class WrapButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The style draws the button without its caption, which would stay on one line; the
        // caption is painted over it below.
        option.text.clear();
        style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        const QRect area = rect().adjusted(2, 2, -2, -2);
        // A word wider than the button shrinks the caption's font rather than being cut.
        QFont f = font();
        // Tries sizes in half-point steps and keeps the first that fits. From 8 points it tries 8,
        // 7.5, 7 and 6.5; if none fits, the caption is drawn at 6.5. A font set in pixels has a
        // point size of -1, so the loop is skipped and the font stays as it is.
        for (qreal size = f.pointSizeF(); size > 6; size -= 0.5) {
            f.setPointSizeF(size);
            const QFontMetrics metrics(f);
            // Measured without TextShowMnemonic, so an ampersand counts towards the width although
            // it is not drawn; the fit errs towards the smaller size.
            const QRect needed = metrics.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text());
            if (needed.width() <= area.width() && needed.height() <= area.height())
                break;
        }
        p.setFont(f);
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, text());
    }
};

template <class W> W* named(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QLatin1String(name));
    place(w, left, top, width, height);
    return w;
}
} // namespace

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                        int height, const QColor& color) {
    auto* b = named(new WrapButton(caption, parent), name, left, top, width, height);
    // An invalid colour, the default argument, leaves the button in the platform's look. For the
    // pressed state darker(115) divides the brightness by 1.15, so a value of 230 becomes 200.
    if (color.isValid()) {
        // A graphical button: drawn in its own colour, darker while pressed.
        b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid #707070; "
                                        "border-radius: 2px; padding: 1px; }"
                                        "QPushButton:pressed { background-color: %2; }"
                                        "QPushButton:focus { border: 1px dotted #202020; }")
                             .arg(color.name(), color.darker(115).name()));
    }
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width, int height) {
    auto* l = named(new QLabel(caption, parent), name, left, top, width, height);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLineEdit* makeTextBox(QWidget* parent, const char* name, int left, int top, int width, int height,
                       const QString& text) {
    auto* e = named(new QLineEdit(parent), name, left, top, width, height);
    // The limit must be raised before the text goes in: QLineEdit cuts a text at its limit, which
    // is 32767 characters by default.
    e->setMaxLength(std::numeric_limits<int>::max()); // memos and notes may be long
    e->setText(text);
    return e;
}

QPlainTextEdit* makeMultiLineBox(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* e = named(new QPlainTextEdit(parent), name, left, top, width, height);
    // Tab moves on to the next control, as in a one-line box, instead of typing a tab character.
    e->setTabChangesFocus(true);
    return e;
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                     int height) {
    return named(new QGroupBox(caption, parent), name, left, top, width, height);
}

QRadioButton* makeOption(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                         int height) {
    auto* option = named(new QRadioButton(caption, parent), name, left, top, width, height);
    // setStyle() takes no ownership, so the option buttons and check boxes can share one style
    // object.
    option->setStyle(designIndicatorStyle());
    return option;
}

QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                     int height) {
    auto* check = named(new QCheckBox(caption, parent), name, left, top, width, height);
    check->setStyle(designIndicatorStyle());
    return check;
}

QString boxText(const QWidget* box) {
    if (const auto* line = qobject_cast<const QLineEdit*>(box))
        return line->text();
    if (const auto* multi = qobject_cast<const QPlainTextEdit*>(box))
        return multi->toPlainText();
    return {};
}

void setBoxText(QWidget* box, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setText(text);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) {
        // An equal text is not set again: setPlainText() would raise textChanged and drop the undo
        // history even then, while QLineEdit::setText() raises it only for a real change.
        if (multi->toPlainText() != text)
            multi->setPlainText(text);
    }
    showFromStart(box);
}

void showFromStart(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->setCursorPosition(0);
    else if (auto* multi = qobject_cast<QPlainTextEdit*>(box))
        multi->moveCursor(QTextCursor::Start);
}

// The connection ends with the context as well as with the box, so a handler may use the context's
// members. The handler gets no text and has to read the box itself.
void onBoxChanged(QWidget* box, QWidget* context, std::function<void()> handler) {
    if (auto* line = qobject_cast<QLineEdit*>(box))
        QObject::connect(line, &QLineEdit::textChanged, context, [handler](const QString&) { handler(); });
    else if (auto* multi = qobject_cast<QPlainTextEdit*>(box))
        QObject::connect(multi, &QPlainTextEdit::textChanged, context, handler);
}

QString boxRawText(const QWidget* box) {
    if (const auto* multi = qobject_cast<const QPlainTextEdit*>(box)) {
        // toPlainText() would turn no-break spaces into plain ones. The raw text keeps them but
        // separates its blocks with U+2029, which the loop turns into a line feed.
        QString text = multi->document()->toRawText();
        for (QChar& c : text)
            if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
                c = QLatin1Char('\n');
        return text;
    }
    return boxText(box);
}

// Setting the box runs its change handlers at once, while m_shown still belongs to the text
// before. m_handing makes text() answer with the new text during that time.
void HandedText::handOver(QWidget* box, const QString& text) {
    m_text = text;
    m_handing = true;
    setBoxText(box, text);
    m_handing = false;
    // Read back from the box, not copied from the text, because the box may alter it. Handed
    // "a\r\nb", a several-line box holds "a\nb", and that is what later comparisons need.
    m_shown = boxRawText(box);
}

QString HandedText::text(const QWidget* box) const {
    if (m_handing)
        return m_text;
    const QString shown = boxRawText(box);
    // After handing over "a\r\nb" an untouched box returns just that; with a "c" typed at the end
    // it returns "a\nbc". Undoing the change by hand brings the handed text back. A null m_text
    // means there is nothing to prefer to the box.
    if (!m_text.isNull() && shown == m_shown)
        return m_text;
    return shown;
}

void setBoxReadOnly(QWidget* box, bool readOnly) {
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->setReadOnly(readOnly);
    else if (auto* multi = qobject_cast<QPlainTextEdit*>(box))
        multi->setReadOnly(readOnly);
}

} // namespace bv
