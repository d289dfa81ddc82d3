// The icon album program's resource library, known here only by its module handle: empty.
