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

    static void message(QWidget* parent, const QString& text);
    static bool question(QWidget* parent, const QString& text);
    // A database failure: its description, shown as a message.
    static void failure(QWidget* parent, const QString& description);

    static QString title() { return QStringLiteral("Brelvane"); }

    // --- scripted mode ---
    static void setScripted(bool scripted);
    static bool isScripted();
    static void queueAnswer(Answer answer);
    // Texts shown since the last clear, messages and questions alike, in order.
    static QStringList shown();
    static QString lastShown();
    static void clearShown();
    // Questions asked in scripted mode with no answer queued (they are answered No).
    static int unansweredQuestions();
};

} // namespace bv
