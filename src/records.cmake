# The record windows: each kind of record's description for the one list window, and its editor. The kinds
# know the kit and the layers below, never each other.
brelvane_layer(brelvane_records
    SOURCES
    customers/CustomerFields.h
    customers/CustomerQueries.cpp
    customers/CustomerQueries.h
    customers/FormCustomerInfo.cpp
    customers/FormCustomerInfo.h
    customers/FormCustomers.cpp
    customers/FormCustomers.h
    notes/CustomerPicker.cpp
    notes/CustomerPicker.h
    notes/CustomerPickerModel.cpp
    notes/CustomerPickerModel.h
    notes/CustomerSearch.cpp
    notes/CustomerSearch.h
    notes/FormNoteInfo.cpp
    notes/FormNoteInfo.h
    notes/FormNotes.cpp
    notes/FormNotes.h
    notes/NoteQueries.cpp
    notes/NoteQueries.h
    leads/FormLeads.cpp
    leads/FormLeads.h
    leads/FormQuickLead.cpp
    leads/FormQuickLead.h
    leads/LeadQueries.cpp
    leads/LeadQueries.h
    USES data settings kit
    LINKS brelvane_kit
)
