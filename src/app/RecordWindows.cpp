/*
 * Fills the shared WindowRegistry with the list and editor class of each record kind. A lookup by
 * RecordKind and WindowRole depends on these entries, so the function has to run before the first
 * such lookup.
 */
#include "RecordWindows.h"

#include "customers/CustomerEditor.h"
#include "customers/CustomerList.h"
#include "kit/WindowRegistry.h"
#include "leads/LeadEditor.h"
#include "leads/LeadList.h"
#include "notes/NoteEditor.h"
#include "notes/NoteList.h"

namespace bv {

void provideRecordWindows() {
    WindowRegistry& windows = WindowRegistry::instance();
    windows.provide<CustomerList>(RecordKind::Customer, WindowRole::List);
    windows.provide<CustomerEditor>(RecordKind::Customer, WindowRole::Editor);
    windows.provide<NoteList>(RecordKind::Note, WindowRole::List);
    windows.provide<NoteEditor>(RecordKind::Note, WindowRole::Editor);
    windows.provide<LeadList>(RecordKind::Lead, WindowRole::List);
    windows.provide<LeadEditor>(RecordKind::Lead, WindowRole::Editor);
}

} // namespace bv
