// The store worker's part of the view control's record: the thread that compresses the
// picture into the current store, what its readers wait on, and the undo bookkeeping.
#pragma once

// Destroyed first of the record's members: its destructor stops and joins a running worker,
// so nothing the worker writes is freed before it ends.
struct StoreState {};
