#pragma once

namespace bv {

// Closes the handles that the program keeps open on database files between operations, so that none of them holds
// a file that is replaced, renamed or removed next (a restore, a change of the password, a change-over); the
// program also does it before it ends. The next operation opens the file anew.
void releaseDatabaseFiles();
// Wipes the keys derived from passwords in this run; the next open of each file derives its key again.
void forgetDatabaseKeys();

} // namespace bv
