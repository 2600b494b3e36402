#pragma once

#include "data/Connection.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace bv {

class FormWindow;

// The one delete of a record, from a list or an editor: confirm, delete, report.
namespace RecordDelete {

struct Step {
    // Whether the window has a record chosen; without one the message below is all that happens.
    bool chosen = false;
    QString noneChosen;
    // The Yes/No question; No leaves the record.
    QString question;
    // The commands disabled while the delete runs.
    QList<QWidget*> commands;
    // The delete itself, on a connection of its own; returns the rows it removed.
    std::function<qint64(Connection&)> write;
};

// Asks the question, then runs the delete as a save of the window (WindowWork::save): the window paints, shows
// it is busy and refuses a second save meanwhile. A failure is shown with its description. True when the
// delete ran; the caller then shows it in its own way.
bool run(FormWindow* window, const ConnectionSettings& settings, const Step& step);

} // namespace RecordDelete

} // namespace bv
