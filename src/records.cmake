# The record windows: each kind of record's description for the one list window, and its editor. The kinds
# know the kit and the layers below, never each other.
brelvane_layer(brelvane_records
    SOURCES
    customers/CustomerEditor.cpp
    customers/CustomerEditor.h
    customers/CustomerFields.h
    customers/CustomerList.cpp
    customers/CustomerList.h
    customers/CustomerQueries.cpp
    customers/CustomerQueries.h
    leads/LeadEditor.cpp
    leads/LeadEditor.h
    leads/LeadList.cpp
    leads/LeadList.h
    leads/LeadQueries.cpp
    leads/LeadQueries.h
    notes/CustomerPicker.cpp
    notes/CustomerPicker.h
    notes/CustomerPickerModel.cpp
    notes/CustomerPickerModel.h
    notes/CustomerSearch.cpp
    notes/CustomerSearch.h
    notes/NoteEditor.cpp
    notes/NoteEditor.h
    notes/NoteList.cpp
    notes/NoteList.h
    notes/NoteQueries.cpp
    notes/NoteQueries.h
    USES data settings kit
    LINKS brelvane_kit
)
