/* The engine, compiled as one unit from the pinned amalgamation, with the one thing the program needs of its
 * insides: the descriptor of a file that the engine has open. The program compares it with the file it checked
 * (a file in the shared folder may be renamed or replaced between any two calls) and writes a restore through it,
 * so that no other descriptor of the database is opened and closed, which would drop the engine's locks. */
#include "sqlite3.c"

/* The descriptor of a file of the unix file layer, or -1 for a file of any other layer. */
int brelvane_sqlite_file_descriptor(sqlite3_file* file) {
    if (!file || file->pMethods != &posixIoMethods)
        return -1;
    return ((unixFile*)file)->h;
}
