#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace bv {

// Builders of the controls of the program's windows, placed in twips relative to their container. Each
// control gets its designed name as its objectName.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                        int height, const QColor& color = {});
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width, int height);
QLineEdit* makeTextBox(QWidget* parent, const char* name, int left, int top, int width, int height,
                       const QString& text = {});
QPlainTextEdit* makeMultiLineBox(QWidget* parent, const char* name, int left, int top, int width, int height);
QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                     int height);
QRadioButton* makeOption(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                         int height);
QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                     int height);

// Places a control in twips.
void place(QWidget* control, int left, int top, int width, int height);

// Text of a one-line or several-line box, and its change notification (raised by typing and by the
// program alike).
QString boxText(const QWidget* box);
// Setting a box's text shows it from its first character, as a loaded value is read.
void setBoxText(QWidget* box, const QString& text);
// Scrolls a box back to its first character; a one-line box otherwise shows the end of a long text.
void showFromStart(QWidget* box);
void onBoxChanged(QWidget* box, QWidget* context, std::function<void()> handler);
// What a box holds, character for character: a no-break space stays one, and only the line breaks of a
// several-line box read as line feeds.
QString boxRawText(const QWidget* box);

// A text handed to a box (a stored record, an auto-save entry) is kept as it came and read back unchanged
// while the box still shows it: a box cannot hold every character of stored text (a text written on another
// desktop may end its lines with a carriage return, or a carriage return and a line feed). Once the user
// changes the box, its own text counts.
class HandedText {
public:
    // Sets the box to the text; the box's change handlers, run meanwhile, read the text as handed.
    void handOver(QWidget* box, const QString& text);
    QString text(const QWidget* box) const;

private:
    QString m_text;
    QString m_shown;
    bool m_handing = false;
};
void setBoxReadOnly(QWidget* box, bool readOnly);

} // namespace bv
