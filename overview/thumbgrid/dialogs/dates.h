// The calendar routines of the date fields: reading a typed date, month lengths and moving a
// date by days or months. They work on the year, month and day of a SYSTEMTIME (Gregorian for
// every year); the time fields and the day of the week are never changed.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Reads "year/month/day" (fields may be left out or empty) into date. With useToday the record
// first gets the current local date and time; fields not typed keep the record's values. The
// year is completed against the record's year at that point (today's with useToday): two digits
// pick the nearest past century, no year beyond it; the month is capped at 12 and the day at the
// month's length. Each "/" read is overwritten with a NUL. 0 when text or date is null, else 1.
int kqGetDateFromText(LPSTR text, int useToday, SYSTEMTIME* date);
// Days of the month (1-12) of year, of the whole year for month 0, 0 for any other month.
int DaysInMonth(int year, int month);
// Moves date by days (signed). A month above 12 is first set to 12 and the day capped at the
// month's length. 0 when date is null, else 1.
int AddDaysToDate(SYSTEMTIME* date, int days);
// Moves date by months (signed). A day beyond the new month's length becomes its last day when
// moving forward, the 1st of the following month when moving back. 0 when date is null, else 1.
int AddMonthsToDate(SYSTEMTIME* date, int months);
PF_END_DECLS
