/*
 * Shows the program's message boxes and questions, or plays them from a script. Each box function
 * looks at the shared Script first: in scripted mode it records the text, detail and icon and
 * returns without opening a box; otherwise it runs a modal QMessageBox. Questions take their
 * answers from the front of the queue. The script lives as long as the program, so its state
 * carries over between callers until setScripted() resets it.
 */
#include "Prompt.h"

#include <QMessageBox>

namespace bv {
namespace {

struct Script {
    bool scripted = false;
    std::deque<Prompt::Answer> answers;
    QStringList shown;
    QStringList details;
    QList<Prompt::Icon> icons;
    int unanswered = 0;

    // The three lists grow together, so one index finds the text, detail and icon of the same box.
    // A box without a detail adds an empty string to keep them in step.
    void record(const QString& text, Prompt::Icon icon, const QString& detail = {}) {
        shown.append(text);
        details.append(detail);
        icons.append(icon);
    }
};

Script& script() {
    static Script s;
    return s;
}

} // namespace

void Prompt::message(QWidget* parent, const QString& text) {
    if (script().scripted) {
        script().record(text, Icon::Information);
        return;
    }
    QMessageBox::information(parent, title(), text, QMessageBox::Ok);
}

void Prompt::message(QWidget* parent, const QString& text, const QString& detail) {
    if (script().scripted) {
        script().record(text, Icon::Information, detail);
        return;
    }
    QMessageBox box(QMessageBox::Information, title(), text, QMessageBox::Ok, parent);
    box.setInformativeText(detail);
    box.exec();
}

void Prompt::failure(QWidget* parent, const QString& description) {
    if (script().scripted) {
        script().record(description, Icon::Warning);
        return;
    }
    QMessageBox::warning(parent, title(), description, QMessageBox::Ok);
}

void Prompt::failure(QWidget* parent, const QString& description, const QString& details) {
    if (script().scripted) {
        script().record(description, Icon::Warning, details);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title(), description, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}

bool Prompt::question(QWidget* parent, const QString& text) {
    return question(parent, text, QString());
}

bool Prompt::question(QWidget* parent, const QString& text, const QString& details) {
    Script& s = script();
    if (s.scripted) {
        s.record(text, Icon::Question, details);
        if (s.answers.empty()) {
            // An empty queue answers No, so an unplanned question never confirms anything; the
            // count lets a test notice it.
            ++s.unanswered;
            return false;
        }
        const Answer a = s.answers.front();
        s.answers.pop_front();
        return a == Answer::Yes;
    }
    QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No, parent);
    // Enter pressed without reading must not confirm.
    box.setDefaultButton(QMessageBox::No);
    box.setDetailedText(details);
    return box.exec() == QMessageBox::Yes;
}

// Switching either way empties the whole script, so answers have to be queued after this call;
// those queued before it are lost.
void Prompt::setScripted(bool scripted) {
    Script& s = script();
    s.scripted = scripted;
    s.answers.clear();
    s.shown.clear();
    s.details.clear();
    s.icons.clear();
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

QStringList Prompt::shownDetails() {
    return script().details;
}

QList<Prompt::Icon> Prompt::shownIcons() {
    return script().icons;
}

// Clears the three lists together to keep their indexes matched. Queued answers and the count of
// unanswered questions stay.
void Prompt::clearShown() {
    script().shown.clear();
    script().details.clear();
    script().icons.clear();
}

int Prompt::unansweredQuestions() {
    return script().unanswered;
}

} // namespace bv
