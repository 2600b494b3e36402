#pragma once

#include "data/Columns.h"

#include <array>
#include <string_view>

namespace bv::customers {

// The customer editor's eighteen boxes, Text1(0) to Text1(17). One row drives the box's place on the window,
// its label, the column it loads from, and its place in the insert and update statements. A label's index is
// not always its box's index, and the resize rule moves labels by their own index.
struct EditorBox {
    int index;              // Text1(index)
    int labelIndex;         // Label1(labelIndex)
    const char* caption;    // the label's caption
    int labelLeft;          // twips; a label has the top of its box
    int left;               // twips
    int top;                // twips
    const char* column;     // the ContactInfo column, read by name when a customer is loaded
    const char* insertName; // the column as the insert names it
    int insertPosition;     // 1-based place among the insert's values
    const char* assignment; // the update's text before this box's value, separator included
    int updatePosition;     // 1-based place among the update's assignments
};

inline constexpr int kEditorBoxCount = 18;

inline constexpr std::array<EditorBox, kEditorBoxCount> kEditorBoxes{{
    {0, 0, "First Name", 240, 1080, 120, "FirstName", "[FirstName]", 1, "[FirstName]= ", 1},
    {1, 1, "Last Name", 240, 1080, 480, "LastName", "[LastName]", 2, ", [LastName]= ", 2},
    {2, 2, "Phone 1", 240, 1080, 840, "Phone1", "[phone1]", 3, ",[phone1]=", 9},
    {3, 3, "Phone 2", 240, 1080, 1200, "Phone2", "[phone2]", 4, ", [phone2]=", 10},
    {4, 4, "Fax Line", 240, 1080, 1560, "Phone3", "[phone3]", 5, ",[Phone3]=", 12},
    {5, 5, "Mobile #", 240, 1080, 1920, "Phone4", "[phone4]", 6, ",[Phone4]= ", 11},
    {6, 8, "Web Site", 240, 1080, 2280, "SiteF", "[SiteF]", 17, "  ,[SITEF] = ", 17},
    {7, 6, "Email 1", 240, 1080, 2640, "Email1f", "[Email1f]", 7, ",[email1f]=", 13},
    {8, 7, "Email 2", 240, 1080, 3000, "Email2f", "[Email2f]", 8, ",[email2f]=", 14},
    {17, 17, "Company", 3000, 3840, 120, "Company", "[Company]", 18, " , Company = ", 18},
    {9, 13, "Address 1", 3000, 3840, 480, "Address1", "[Address1]", 9, ",[Address1]=", 3},
    {10, 14, "Address 2", 3000, 3840, 840, "Address2", "[Address2]", 10, ",[Address2]= ", 4},
    {11, 9, "City", 3000, 3840, 1200, "City", "[City]", 11, ",[City]= ", 5},
    {12, 10, "State", 3000, 3840, 1560, "State", "[State]", 12, ",[State]= ", 6},
    {13, 11, "Zipcode", 3000, 3840, 1920, "ZipCodesF", "[zipcodesF]", 13, ",[Zipcodesf] =", 7},
    {14, 12, "Country", 3000, 3840, 2280, "Country", "[Country]", 14, ",[country]=", 8},
    {15, 15, "Note", 3000, 3840, 2640, "NoteF", "[NoteF]", 15, ",[Notef]=", 15},
    {16, 16, "Memo", 3000, 3840, 3000, "Memof", "[MemoF]", 16, ",[Memof]=", 16},
}};

// Every box loads from a column that the customers' table has.
constexpr bool everyBoxHasItsColumn() {
    for (const EditorBox& box : kEditorBoxes)
        if (!columns::kContactInfo.has(box.column))
            return false;
    return true;
}
static_assert(everyBoxHasItsColumn(), "an editor box names a column that ContactInfo does not have");

inline constexpr int kEditorBoxWidth = 1595;
inline constexpr int kEditorBoxHeight = 285;

// Whether a match is anywhere in the column or the whole column.
enum class Match { Contains, Equals };

// The filter panel's boxes, in the order their conditions join the statement. Box indices follow the editor's
// boxes for the same field, except the Fax Line (18) and Company (19) boxes.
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
    const char* condition; // ends in the placeholder of the typed text
    Match match;
};

inline constexpr int kFilterBoxCount = 18;
// Box indices run up to 19; texts are kept in arrays of this size.
inline constexpr int kBoxIndexCount = 20;

inline constexpr std::array<FilterBox, kFilterBoxCount> kFilterBoxes{{
    {0, "Label1_17", "First Name", 360, 240, 855, 1200, 240, 1595, " and [FirstName] like ?", Match::Contains},
    {1, "Label1_1", "Last Name", 360, 600, 855, 1200, 600, 1595, " and [LastName] like ?", Match::Contains},
    {9, "Label1_13", "Address 1", 2880, 240, 735, 3720, 240, 1595, " and [Address1] like ?", Match::Contains},
    {10, "Label1_14", "Address 2", 2880, 600, 855, 3720, 600, 1595, " and [Address2] like ?", Match::Contains},
    {11, "Label1_9", "City", 7800, 240, 615, 8400, 240, 1595, " and [City] like ?", Match::Contains},
    {12, "Label1_10", "State", 7800, 600, 735, 8400, 600, 1595, " and [State] like ?", Match::Contains},
    {13, "Label1_11", "Zipcode", 3000, 960, 615, 3720, 960, 1595, " and [Zipcodesf] = ?", Match::Equals},
    {14, "Label1_12", "Country", 3000, 1320, 615, 3720, 1320, 1595, " and [country] like ?", Match::Contains},
    {2, "Label1_2", "Phone 1", 5400, 240, 735, 6120, 240, 1595, " and [phone1] like ?", Match::Contains},
    {3, "Label1_3", "Phone 2", 5400, 600, 735, 6120, 600, 1595, " and [phone2] like ?", Match::Contains},
    {18, "Label1_4", "Fax Line", 480, 960, 855, 1200, 960, 1595, " and [Phone3] like ?", Match::Contains},
    {5, "Label1_5", "Mobile #", 480, 1320, 615, 1200, 1320, 1595, " and [Phone4] like ?", Match::Contains},
    {7, "Label1_6", "Email 1", 5400, 1320, 615, 6120, 1320, 1595, " and [email1f] like ?", Match::Contains},
    {8, "Label1_7", "Email 2", 7800, 1320, 615, 8400, 1320, 1595, " and [email2f] like ?", Match::Contains},
    {15, "Label1_15", "Note", 7800, 960, 615, 8400, 960, 1595, " and [Notef] like ?", Match::Contains},
    {16, "Label1_16", "Memo", 480, 1680, 615, 1200, 1680, 1575, " and [Memof] like ?", Match::Contains},
    // A user who types into boxes labelled Company and Web Site expects them to filter like the others.
    {19, "Label2", "Company", 3000, 1680, 855, 3720, 1680, 1595, " and [Company] like ?", Match::Contains},
    {6, "Label1_8", "Web Site", 5400, 960, 735, 6120, 960, 1595, " and [SiteF] like ?", Match::Contains},
}};

inline constexpr int kFilterBoxHeight = 285;
inline constexpr int kFilterLabelHeight = 255;

} // namespace bv::customers
