#pragma once

namespace bv {

class EngineSession;

// The three tables of a Brelvane database, with their columns in the order that the windows read them by
// position.
class Schema {
public:
    // Creates whatever of the tables and indexes is missing, inside the caller's transaction.
    static void create(EngineSession& session);
    // Name of the caseless collation that every text column uses, so that filters, sorting and the unique
    // index treat "Müller" and "müller" alike.
    static const char* collation() { return "UNICODE_NOCASE"; }
};

} // namespace bv
