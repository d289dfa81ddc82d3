// The picture's date from the Exif data of a JPEG file, through libexif.
#include <cstring>
#include <vector>

#include <libexif/exif-data.h>

#include "adapter_support.h"
#include "file_reader.h"
#include "jpegcodec.h"

namespace {

// Reads exactly `count` bytes: 1, 0 at the end of the data, -1 when the memory file fails.
int ReadExact(adapt::FileReader* file, void* buffer, DWORD count) {
  DWORD got = 0;
  const int r = file->Read(buffer, count, &got);
  return r < 0 ? -1 : got == count ? 1 : 0;
}

int Digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

// "YYYY:MM:DD HH:MM:SS" of a valid calendar date and time into the date.
bool ParseDate(const ExifEntry* e, SYSTEMTIME* date) {
  if (e == nullptr || e->format != EXIF_FORMAT_ASCII || e->data == nullptr || e->size < 19)
    return false;
  const char* t = reinterpret_cast<const char*>(e->data);
  if (t[4] != ':' || t[7] != ':' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return false;
  const int year = Digits(t, 4), month = Digits(t + 5, 2), day = Digits(t + 8, 2);
  const int hour = Digits(t + 11, 2), minute = Digits(t + 14, 2), second = Digits(t + 17, 2);
  if (year < 1601 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return false;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  date->wYear = static_cast<WORD>(year);
  date->wMonth = static_cast<WORD>(month);
  date->wDay = static_cast<WORD>(day);
  date->wHour = static_cast<WORD>(hour);
  date->wMinute = static_cast<WORD>(minute);
  date->wSecond = static_cast<WORD>(second);
  date->wMilliseconds = 0;
  return true;
}

// The date of one APP1 Exif payload ("Exif" 00 00 and the TIFF structure).
bool DateOfExif(const std::vector<BYTE>& payload, SYSTEMTIME* date) {
  ExifData* data = exif_data_new();
  if (data == nullptr) throw std::bad_alloc();
  // Read as stored: no tags added or dropped, no maker notes interpreted.
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_load_data(data, payload.data(), static_cast<unsigned>(payload.size()));
  const bool found =
      ParseDate(exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL),
                date) ||
      ParseDate(exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_DATE_TIME), date);
  exif_data_unref(data);
  return found;
}

// Walks the marker segments before the first scan for an Exif APP1 segment.
int FindDate(adapt::FileReader* file, SYSTEMTIME* date) {
  BYTE b[4];
  int r = ReadExact(file, b, 2);
  if (r <= 0 || b[0] != 0xFF || b[1] != 0xD8) return r < 0 ? -1 : 0;
  std::vector<BYTE> payload;
  for (;;) {
    if ((r = ReadExact(file, b, 2)) <= 0) return r;
    if (b[0] != 0xFF) return 0;
    BYTE marker = b[1];
    while (marker == 0xFF) {  // fill bytes
      if ((r = ReadExact(file, &marker, 1)) <= 0) return r;
    }
    if (marker == 0xDA || marker == 0xD9) return 0;  // scan data or the end: no Exif before
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if ((r = ReadExact(file, b, 2)) <= 0) return r;
    const DWORD length = (DWORD{b[0]} << 8) | b[1];
    if (length < 2) return 0;
    payload.resize(length - 2);
    if (!payload.empty() && (r = ReadExact(file, payload.data(), length - 2)) <= 0) return r;
    if (marker == 0xE1 && payload.size() > 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0 &&
        DateOfExif(payload, date))
      return 1;
  }
}

}  // namespace

PF_EXTERN_C PF_API int kqExifGetDate(int zero, MemFile* file, SYSTEMTIME* date) try {
  if (file == nullptr || date == nullptr) return 0;
  adapt::KeepPosition start(file);
  if (!start.ok()) return -1;
  adapt::FileReader reader(file);
  return FindDate(&reader, date);
}
PF_BOUNDARY(-1)
