#include "RecordWindows.h"

#include "customers/FormCustomerInfo.h"
#include "customers/FormCustomers.h"
#include "kit/WindowRegistry.h"
#include "leads/FormLeads.h"
#include "leads/FormQuickLead.h"
#include "notes/FormNoteInfo.h"
#include "notes/FormNotes.h"

namespace bv {

void provideRecordWindows() {
    WindowRegistry& windows = WindowRegistry::instance();
    windows.provide<FormCustomers>(RecordKind::Customer, WindowRole::List);
    windows.provide<FormCustomerInfo>(RecordKind::Customer, WindowRole::Editor);
    windows.provide<FormNotes>(RecordKind::Note, WindowRole::List);
    windows.provide<FormNoteInfo>(RecordKind::Note, WindowRole::Editor);
    windows.provide<FormLeads>(RecordKind::Lead, WindowRole::List);
    windows.provide<FormQuickLead>(RecordKind::Lead, WindowRole::Editor);
}

} // namespace bv
