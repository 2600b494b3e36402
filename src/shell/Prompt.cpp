/*
 * Opens real message boxes, or in scripted mode records their texts and answers questions from a
 * queue without a window. Both modes share one Script object for the whole process, so its texts
 * and answers last from one test to the next until setScripted() empties them.
 */
#include "Prompt.h"

#include <QMessageBox>

namespace bv {
namespace {

struct Script {
    bool scripted = false;
    std::deque<Prompt::Answer> answers;
    QStringList shown;
    int unanswered = 0;
};

Script& script() {
    static Script s;
    return s;
}

} // namespace

void Prompt::message(QWidget* parent, const QString& text) {
    if (script().scripted) {
        script().shown.append(text);
        return;
    }
    QMessageBox::information(parent, title(), text, QMessageBox::Ok);
}

void Prompt::failure(QWidget* parent, const QString& description) {
    message(parent, description);
}

bool Prompt::question(QWidget* parent, const QString& text) {
    Script& s = script();
    if (s.scripted) {
        s.shown.append(text);
        if (s.answers.empty()) {
            ++s.unanswered;
            return false;
        }
        // Answers are used up in the order queued, one for each question; messages take none.
        const Answer a = s.answers.front();
        s.answers.pop_front();
        return a == Answer::Yes;
    }
    return QMessageBox::question(parent, title(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// Queue answers after this call, since it empties the queue whichever mode it sets.
void Prompt::setScripted(bool scripted) {
    Script& s = script();
    s.scripted = scripted;
    s.answers.clear();
    s.shown.clear();
    s.unanswered = 0;
}

bool Prompt::isScripted() {
    return script().scripted;
}

void Prompt::queueAnswer(Answer answer) {
    script().answers.push_back(answer);
}

QStringList Prompt::shown() {
    return script().shown;
}

QString Prompt::lastShown() {
    return script().shown.isEmpty() ? QString() : script().shown.last();
}

void Prompt::clearShown() {
    script().shown.clear();
}

int Prompt::unansweredQuestions() {
    return script().unanswered;
}

} // namespace bv
