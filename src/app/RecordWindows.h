#pragma once

namespace bv {

// Names to the window registry the list and the editor of each kind of record, through which they open each
// other (a list's New and Edit, an editor's refresh of its list) without knowing each other's class.
void provideRecordWindows();

} // namespace bv
