#pragma once

#include "data/Connection.h"
#include "kit/FormWindow.h"

#include <QString>

#include <array>

class QGroupBox;
class QLineEdit;
class QRadioButton;
class QResizeEvent;

namespace bv {

class RecordGrid;

// The notes list "Notes List": all notes, or those that match the four filter boxes, always sorted by the
// note ID (each run of the same query turns the order round). From here a note goes to the note editor or
// is deleted.
class FormNotes : public FormWindow {
    Q_OBJECT
public:
    explicit FormNotes(QWidget* parent = nullptr);
    ~FormNotes() override;

    void load() override;

    // All notes; hides the filter frame.
    void SearchData(int sortInt);
    // The notes that match the filter boxes; shows the filter frame.
    void SearchData2(int sortInt);

    RecordGrid* grid() const { return m_grid; }

    static QString selectToEditMessage() {
        return QStringLiteral("Could you please select a note before clicking Edit");
    }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showAll();
    void showFiltered();
    void onFilter();
    void onRefresh();
    void onNew();
    void onEdit();
    void onDelete();
    void applyResizeRule();
    void applyFontSize();

    Connection m_connection;
    RecordGrid* m_grid = nullptr;
    QRadioButton* m_showAll = nullptr;      // Option1
    QRadioButton* m_showFiltered = nullptr; // Option2
    QGroupBox* m_filterFrame = nullptr;     // FrameQQQQ
    std::array<QLineEdit*, 4> m_filterBoxes{};
};

} // namespace bv
