#pragma once

#include "data/Columns.h"

#include <array>
#include <iterator>
#include <string_view>

namespace bv::customers {

// The customer editor's boxes, Text1(0) to Text1(17): each box's place on the window and the column it shows;
// its label's caption is the column's editor caption (data/Columns.h). A label's index is not always its box's
// index, and the resize rule moves labels by their own index.
struct EditorBox {
    int index;           // Text1(index)
    int labelIndex;      // Label1(labelIndex)
    const char* caption; // the label's caption
    int labelLeft;       // twips; a label has the top of its box
    int left;            // twips
    int top;             // twips
    const char* column;  // the ContactInfo column it loads from and saves to
};

// The description's column of that name; a name that the customers' table lacks stops the compilation.
constexpr const columns::Column& contactColumn(std::string_view name) {
    const int position = columns::kContactInfo.position(name);
    if (position < 0 || !columns::kContactInfo.columns[size_t(position)].isText())
        throw "not a text column of ContactInfo";
    return columns::kContactInfo.columns[size_t(position)];
}

// The description's strings are literals, so that their data are terminated.
constexpr EditorBox editorBox(int index, int labelIndex, int labelLeft, int left, int top, std::string_view column) {
    const columns::Column& c = contactColumn(column);
    return {index, labelIndex, c.editorCaption.data(), labelLeft, left, top, c.name.data()};
}

inline constexpr EditorBox kEditorBoxes[] = {
    editorBox(0, 0, 240, 1080, 120, "FirstName"),     editorBox(1, 1, 240, 1080, 480, "LastName"),
    editorBox(2, 2, 240, 1080, 840, "Phone1"),        editorBox(3, 3, 240, 1080, 1200, "Phone2"),
    editorBox(4, 4, 240, 1080, 1560, "Phone3"),       editorBox(5, 5, 240, 1080, 1920, "Phone4"),
    editorBox(6, 8, 240, 1080, 2280, "SiteF"),        editorBox(7, 6, 240, 1080, 2640, "Email1f"),
    editorBox(8, 7, 240, 1080, 3000, "Email2f"),      editorBox(17, 17, 3000, 3840, 120, "Company"),
    editorBox(9, 13, 3000, 3840, 480, "Address1"),    editorBox(10, 14, 3000, 3840, 840, "Address2"),
    editorBox(11, 9, 3000, 3840, 1200, "City"),       editorBox(12, 10, 3000, 3840, 1560, "State"),
    editorBox(13, 11, 3000, 3840, 1920, "ZipCodesF"), editorBox(14, 12, 3000, 3840, 2280, "Country"),
    editorBox(15, 15, 3000, 3840, 2640, "NoteF"),     editorBox(16, 16, 3000, 3840, 3000, "Memof"),
};
inline constexpr int kEditorBoxCount = int(std::size(kEditorBoxes));

// Every text column of the customers' table has one editor box, which loads and saves it.
constexpr bool everyColumnHasOneBox() {
    for (const columns::Column& column : columns::kContactInfo.columns) {
        int boxes = 0;
        for (const EditorBox& box : kEditorBoxes)
            boxes += column.name == box.column ? 1 : 0;
        if (boxes != (column.isText() ? 1 : 0))
            return false;
    }
    return true;
}
static_assert(everyColumnHasOneBox(), "a text column of ContactInfo has no editor box, or more than one");

inline constexpr int kEditorBoxWidth = 1595;
inline constexpr int kEditorBoxHeight = 285;

// Whether a match is anywhere in the column or the whole column.
enum class Match { Contains, Equals };

// The filter panel's boxes, in the order their conditions join the statement; each box's caption is its column's
// editor caption. Box indices follow the editor's boxes for the same field, except the Fax Line (18) and Company
// (19) boxes.
struct FilterBox {
    int index;             // Text1(index)
    const char* labelName; // objectName of the label
    const char* caption;
    int labelLeft;
    int labelTop;
    int labelWidth;
    int left; // the box, twips inside the frame
    int top;
    int width;
    const char* column; // the ContactInfo column it filters
    Match match;
};

constexpr FilterBox filterBox(int index, const char* labelName, int labelLeft, int labelTop, int labelWidth, int left,
                              int top, int width, std::string_view column, Match match = Match::Contains) {
    const columns::Column& c = contactColumn(column);
    return {index, labelName, c.editorCaption.data(), labelLeft, labelTop, labelWidth, left,
            top,   width,     c.name.data(),          match};
}

// Box indices run up to 19; texts are kept in arrays of this size.
inline constexpr int kBoxIndexCount = 20;

inline constexpr FilterBox kFilterBoxes[] = {
    filterBox(0, "Label1_17", 360, 240, 855, 1200, 240, 1595, "FirstName"),
    filterBox(1, "Label1_1", 360, 600, 855, 1200, 600, 1595, "LastName"),
    filterBox(9, "Label1_13", 2880, 240, 735, 3720, 240, 1595, "Address1"),
    filterBox(10, "Label1_14", 2880, 600, 855, 3720, 600, 1595, "Address2"),
    filterBox(11, "Label1_9", 7800, 240, 615, 8400, 240, 1595, "City"),
    filterBox(12, "Label1_10", 7800, 600, 735, 8400, 600, 1595, "State"),
    filterBox(13, "Label1_11", 3000, 960, 615, 3720, 960, 1595, "ZipCodesF", Match::Equals),
    filterBox(14, "Label1_12", 3000, 1320, 615, 3720, 1320, 1595, "Country"),
    filterBox(2, "Label1_2", 5400, 240, 735, 6120, 240, 1595, "Phone1"),
    filterBox(3, "Label1_3", 5400, 600, 735, 6120, 600, 1595, "Phone2"),
    filterBox(18, "Label1_4", 480, 960, 855, 1200, 960, 1595, "Phone3"),
    filterBox(5, "Label1_5", 480, 1320, 615, 1200, 1320, 1595, "Phone4"),
    filterBox(7, "Label1_6", 5400, 1320, 615, 6120, 1320, 1595, "Email1f"),
    filterBox(8, "Label1_7", 7800, 1320, 615, 8400, 1320, 1595, "Email2f"),
    filterBox(15, "Label1_15", 7800, 960, 615, 8400, 960, 1595, "NoteF"),
    filterBox(16, "Label1_16", 480, 1680, 615, 1200, 1680, 1575, "Memof"),
    // A user who types into boxes labelled Company and Web Site expects them to filter like the others.
    filterBox(19, "Label2", 3000, 1680, 855, 3720, 1680, 1595, "Company"),
    filterBox(6, "Label1_8", 5400, 960, 735, 6120, 960, 1595, "SiteF"),
};
inline constexpr int kFilterBoxCount = int(std::size(kFilterBoxes));

inline constexpr int kFilterBoxHeight = 285;
inline constexpr int kFilterLabelHeight = 255;

} // namespace bv::customers
