// The one way this program includes SQLCipher: with its key functions
// declared, and never beside a plain SQLite.
#pragma once

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlcipher/sqlite3.h>
