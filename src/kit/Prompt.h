#pragma once

#include <QString>
#include <QStringList>

#include <deque>

class QWidget;

namespace bv {

// Every message box and Yes/No question of the program goes through here. By default it is a message box
// with the program's title; tests switch it to scripted mode, queue the answers and read what was shown.
class Prompt {
public:
    enum class Answer { Yes, No };
    // The icon a box shows beside its text.
    enum class Icon { Information, Warning, Question };

    static void message(QWidget* parent, const QString& text);
    // A message with a second, smaller text below its own (the About box's version).
    static void message(QWidget* parent, const QString& text, const QString& detail);
    static bool question(QWidget* parent, const QString& text);
    // A failure (of the database, of a save, of the desktop), shown with a warning icon; message() shows the
    // information icon and question() the question icon.
    static void failure(QWidget* parent, const QString& description);
    // A failure or a question told in a sentence or two, with the engine's own lines behind "Show Details...",
    // so that the box stays small whatever the engine had to say.
    static void failure(QWidget* parent, const QString& description, const QString& details);
    static bool question(QWidget* parent, const QString& text, const QString& details);

    static QString title() { return QStringLiteral("Brelvane"); }

    // --- scripted mode ---
    static void setScripted(bool scripted);
    static bool isScripted();
    static void queueAnswer(Answer answer);
    // Texts shown since the last clear, messages and questions alike, in order.
    static QStringList shown();
    // The icon of each text shown, in the same order.
    static QList<Icon> shownIcons();
    static QString lastShown();
    // The second text of each message shown (the details of a failure or a question), in the same order (empty
    // for a box without one).
    static QStringList shownDetails();
    static void clearShown();
    // Questions asked in scripted mode with no answer queued (they are answered No).
    static int unansweredQuestions();
};

} // namespace bv
