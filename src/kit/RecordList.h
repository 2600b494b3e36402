#pragma once

#include "FormWindow.h"
#include "ListQuery.h"
#include "RecordChanges.h"
#include "data/Connection.h"
#include "data/Statement.h"

#include <QRect>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace bv {

class RecordGrid;

// The two modes of every list: all records, or the records that match the filter boxes.
enum class ListMode { All, Filtered };

// A control as designed: its objectName, caption and place in twips inside its container.
struct ControlPlace {
    const char* name;
    const char* caption;
    int left, top, width, height;
};

// The row of the four commands New, Edit, Delete and Refresh: equal buttons at equal steps from the left.
struct CommandRow {
    std::array<const char*, 4> names;
    const char* refreshCaption;
    int left, step, top, width, height;
};

// A filter box and its label, both inside the filter frame.
struct FilterBoxPlace {
    ControlPlace label;
    ControlPlace box;
};

// When the resize rule moves the filter frame.
enum class FrameFollows { Always, WhileShown, InFilterMode };

// How a list follows the window's size (outer size in twips). Each step stands alone: one whose size would be
// negative is left out and the control keeps its last size, while tops may go above the window's edge. Margins
// given twice are for the modes All and Filtered.
struct ListResizeRule {
    int gridWidthMargin;
    std::array<int, 2> gridHeightMargin;
    int frameTopMargin;
    FrameFollows frameFollows;
    std::array<int, 2> buttonsTopMargin; // the frame of the command buttons, where the buttons have one
    bool setsFontSize = false;           // the rule gives the grid the list font size as well
    bool runsOnEveryQuery = false;       // a query lays the window out first, for the mode it runs in
};

// The window itself: the kind of record it lists, its objectName, caption and designed size in twips.
struct ListWindow {
    RecordKind kind;
    const char* name;
    QString caption;
    int width, height;
    bool programIcon = false;
};

// A list window as data: its controls, its statements, its sort keys and its resize rule.
struct ListDescription {
    ListWindow window;

    ControlPlace showAll;      // Option1
    ControlPlace showFiltered; // Option2
    CommandRow commands;
    // A borderless frame that holds the four buttons; without it they lie on the window.
    std::optional<ControlPlace> buttonFrame;
    QRect grid;       // ListView1, twips
    bool headerSorts; // a header click runs the current query sorted by that column
    ControlPlace filterFrame;
    std::span<const FilterBoxPlace> filterBoxes; // in the order of their conditions
    ControlPlace filterButton;
    // The hidden box that makes the list refresh on any new text; its caption is its first text.
    std::optional<ControlPlace> refreshBox;

    // The two query procedures and their rows, without the sort clause; filterTexts are the filter boxes'
    // texts in the order of filterBoxes.
    ListQuery allQuery;
    ListQuery filteredQuery;
    std::function<Statement(const QStringList& filterTexts)> allRows;
    std::function<Statement(const QStringList& filterTexts)> filteredRows;
    // Deletes the record of the given ID.
    Statement (*deleteRecord)(qint64 id) = nullptr;

    QString selectToEditMessage;
    // Edit hands the editor the texts of the chosen row's columns 1 to handedColumns.
    int handedColumns = 0;
    ListResizeRule resize;
};

// The one list window: every customer, note or lead ("Show All") or those that match the filter boxes, in a
// grid sorted by the database. New opens the kind's editor, Edit hands it the chosen record, Delete removes
// the chosen record. The list runs its current query again when its kind of record changes (RecordChanges):
// the change is written into its hidden refresh box where it has one, whose any new text refreshes.
class RecordList : public FormWindow {
    Q_OBJECT
public:
    RecordList(ListDescription description, QWidget* parent);

    void load() override;

    // Fills the grid with the mode's rows sorted by the 1-based column sortInt; asked twice in a row for the
    // same column, descending.
    void runQuery(ListMode mode, int sortInt);
    ListMode currentMode() const;

    RecordGrid* grid() const { return m_grid; }
    QGroupBox* filterFrame() const { return m_filterFrame; }
    QLineEdit* refreshBox() const { return m_refreshBox; }
    // Writes into the hidden refresh box. The same text again refreshes too: two changes can fall within the
    // same second of the date and time written.
    void writeRefreshBox(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Edit's hand-over of the chosen row to the kind's editor; the list of the row's texts by default.
    virtual void handOver(int row);

private:
    void buildOptions();
    void buildCommands();
    void buildGrid();
    void buildFilterFrame();
    void connectCommands();
    QStringList filterTexts() const;

    void showAllRows();
    void showFilteredRows();
    void filter();
    void runCurrentQuery();
    void sortByHeader(int position);
    void newRecord();
    void editChosen();
    void deleteChosen();
    void onRecordsChanged(RecordKind kind);
    void applyResizeRule();
    void applyFontSize();

    ListDescription m_description;
    Connection m_connection;
    RecordGrid* m_grid = nullptr;
    QRadioButton* m_showAll = nullptr;
    QRadioButton* m_showFiltered = nullptr;
    QFrame* m_buttonFrame = nullptr;
    QPushButton* m_commands[4] = {}; // New, Edit, Delete, Refresh
    QGroupBox* m_filterFrame = nullptr;
    QPushButton* m_filterButton = nullptr;
    std::vector<QLineEdit*> m_filterBoxes;
    QLineEdit* m_refreshBox = nullptr;
};

} // namespace bv
