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
void setBoxText(QWidget* box, const QString& text);
void onBoxChanged(QWidget* box, QWidget* context, std::function<void()> handler);
void setBoxReadOnly(QWidget* box, bool readOnly);

} // namespace bv
