// SteganoContents: the members of one watermark item list.
#include "contents.h"

#include <string.h>

#include <string>

namespace hidecom {

namespace {

using Lock = std::lock_guard<std::mutex>;

// A kqAlloc block freed when it goes out of scope.
struct Block {
  // Filled through its address by kqAlloc or a stream writer, so the block is also released on an
  // early return.
  BYTE* p = nullptr;
  ~Block() { kqFree(p); }
};

// A kqAlloc copy of the text (null for an empty one); false when out of memory.
bool CopyText(const std::string& text, LPSTR* out) {
  *out = nullptr;
  // An empty text succeeds with a null pointer instead of a one-byte block. The size below counts
  // the closing null: 6 bytes for "a.txt".
  if (text.empty()) return true;
  if (!kqAlloc(nullptr, static_cast<int>(text.size() + 1), out)) return false;
  memcpy(*out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

// Each object looks up its own table. An entry can be null, so the members test it before they
// call through b_.
Contents::Contents(IUnknown* outer) : Dual(outer, &kContentsInterface, IID_ISteganoContents) {
  hidebind::Bind(&b_);
}

Contents::~Contents() { kqStego_FreeFileHeader(&list_); }

StegoFileInfo* Contents::Item(LONG index) {
  // The pointer leads into list_.items, so it holds only under mutex_ and until the list is freed,
  // parsed again or gains or loses an item. With a count of 3, indexes 0 to 2 pass.
  return index >= 0 && index < list_.count ? &list_.items[index] : nullptr;
}

DWORD Contents::Write(BYTE** stream) {
  *stream = nullptr;
  // The zeros stand for no size limit and a start at offset 0; AddFormatContents passes a length
  // as the offset to append to a block. Callers hold mutex_ and take 0, or a length negative as an
  // int, for failure.
  return b_.kqStego_AddEmbedData != nullptr ? b_.kqStego_AddEmbedData(&list_, 0, 0, stream, nullptr)
                                            : 0;
}

int Contents::Parse(const BYTE* data, DWORD length) {
  // The old list goes before the new bytes are read, so a failed parse does not bring the earlier
  // items back. The names go too, since a new list of the same length would otherwise pass the
  // size test in Name with stale ones.
  names_.clear();
  kqStego_FreeFileHeader(&list_);
  return b_.kqStego_GetFileHeader != nullptr ? b_.kqStego_GetFileHeader(data, length, &list_) : 0;
}

// Serves the name from names_, filling it first when its size differs from the item count. That
// test notices a change of count but not a renamed item, so a member that changes the list or a
// name has to clear names_ itself. Runs with mutex_ held.
bool Contents::Name(LONG index, std::string* name) {
  if (Item(index) == nullptr) return false;
  if (names_.size() != static_cast<size_t>(list_.count)) {
    names_.clear();
    LPSTR all = nullptr;
    const int count =
        b_.kqStego_GetFileNames != nullptr ? b_.kqStego_GetFileNames(&list_, &all) : 0;
    if (count == list_.count) {
      // The names lie one after another, each closed by a null. The loop counts them instead of
      // stopping at an empty one, so "a.txt", "", "b.txt" gives three entries and positions keep
      // matching item indexes.
      for (const char* p = all; names_.size() < static_cast<size_t>(count); p += strlen(p) + 1)
        names_.emplace_back(p);
    }
    kqFree(all);
  }
  if (names_.size() == static_cast<size_t>(list_.count)) {
    *name = names_[static_cast<size_t>(index)];
    return true;
  }
  // Without the names of the whole list: this item's alone.
  LPSTR one = nullptr;
  if (b_.kqStego_GetFileName == nullptr ||
      b_.kqStego_GetFileName(index, &list_, nullptr, &one) != 1)
    return false;
  *name = one != nullptr ? one : "";
  kqFree(one);
  return true;
}

HRESULT Contents::get_FormatContents(VARIANT* pVal) {
  if (pVal == nullptr) return E_POINTER;
  VariantInit(pVal);
  Lock lock(mutex_);
  Block stream;
  const DWORD length = Write(&stream.p);
  // The length is unsigned: a value from 0x80000000 up is negative as an int and counts as
  // failure, like 0. The caller's variant then stays VT_EMPTY.
  if (length == 0 || static_cast<int>(length) < 0) return S_FALSE;
  return ByteVariant(stream.p, length, pVal) ? S_OK : E_OUTOFMEMORY;
}

HRESULT Contents::put_FormatContents(VARIANT newVal) {
  const BYTE* data = nullptr;
  ULONG count = 0;
  if (!ByteArray(newVal, &data, &count)) return S_FALSE;
  return PutFormatStream(data, count);
}

HRESULT Contents::PutFormatStream(const BYTE* data, DWORD length) {
  Lock lock(mutex_);
  // S_FALSE here also means that the earlier items are gone, as Parse frees them first.
  return Parse(data, length) >= 1 ? S_OK : S_FALSE;
}

HRESULT Contents::get_ItemCount(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  Lock lock(mutex_);
  *pVal = list_.count;
  return S_OK;
}

// An item type other than text or shortcut is reported as stgFile.
HRESULT Contents::get_ItemType(LONG Index, StgContentsType* pVal) {
  if (pVal == nullptr) return E_POINTER;
  Lock lock(mutex_);
  const StegoFileInfo* item = Item(Index);
  if (item == nullptr) return S_FALSE;
  *pVal = item->type == STEGO_ITEM_TEXT       ? stgText
          : item->type == STEGO_ITEM_SHORTCUT ? stgShortcut
                                              : stgFile;
  return S_OK;
}

HRESULT Contents::get_ItemData(LONG Index, SAFEARRAY** pData) {
  if (pData == nullptr) return E_POINTER;
  Lock lock(mutex_);
  const StegoFileInfo* item = Item(Index);
  if (item == nullptr) return S_FALSE;
  // Null data counts as length 0 whatever dataLength says, so no bytes are asked for through a
  // null pointer.
  SAFEARRAY* array = NewByteArray(item->data, item->data != nullptr ? item->dataLength : 0);
  if (array == nullptr) return S_FALSE;
  *pData = array;
  return S_OK;
}

HRESULT Contents::get_ItemComment(LONG Index, BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  Lock lock(mutex_);
  const StegoFileInfo* item = Item(Index);
  if (item == nullptr) return S_FALSE;
  *pVal = FromAnsi(item->comment);
  return *pVal != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT Contents::put_ItemComment(LONG Index, BSTR newVal) {
  std::string text;
  if (ToAnsi(newVal, &text) == Text::kBad) return S_FALSE;
  Lock lock(mutex_);
  StegoFileInfo* item = Item(Index);
  if (item == nullptr) return S_FALSE;
  // CopyText sets the field to null before it allocates, so running out of memory leaves the item
  // without a comment, not with the freed pointer.
  kqFree(item->comment);
  return CopyText(text, &item->comment) ? S_OK : S_FALSE;
}

HRESULT Contents::get_ItemFilename(LONG Index, BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  Lock lock(mutex_);
  std::string name;
  if (!Name(Index, &name)) return S_FALSE;
  *pVal = FromAnsi(name.empty() ? nullptr : name.c_str());
  return *pVal != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT Contents::put_ItemFilename(LONG Index, BSTR newVal) {
  std::string text;
  if (ToAnsi(newVal, &text) == Text::kBad) return S_FALSE;
  Lock lock(mutex_);
  StegoFileInfo* item = Item(Index);
  if (item == nullptr || b_.kqGetFullPathName == nullptr) return S_FALSE;
  std::string currentName;
  if (!Name(Index, &currentName)) return S_FALSE;
  const char* current = currentName.empty() ? nullptr : currentName.c_str();
  // The extension: from the last "." on.
  auto extensionOf = [](const char* name) -> const char* {
    const char* last = nullptr;
    for (const char* p = kqStrChr(name, '.'); p != nullptr; p = kqStrChr(p + 1, '.')) last = p;
    return last;
  };
  const char* currentExtension = current != nullptr ? extensionOf(current) : nullptr;
  std::string name;
  if (!text.empty()) {
    LPSTR part = nullptr;
    // No output buffer is given: the call serves to find the last path part. The subtraction needs
    // part to point into text's own buffer; for "C:\docs\a.txt" the offset is 8, which leaves
    // "a.txt". If part stays null, the whole text is the name.
    b_.kqGetFullPathName(text.c_str(), nullptr, 0, nullptr, &part);
    name = part != nullptr ? text.substr(static_cast<size_t>(part - text.c_str())) : text;
  }
  // A file item keeps the extension it has: with "a.txt" as the current name, both "report.doc"
  // and "report" become "report.txt". Without a current extension the new name stands as given, as
  // it does for text and shortcut items.
  if (item->type == STEGO_ITEM_FILE) {
    const char* own = extensionOf(name.c_str());
    std::string base =
        own != nullptr ? name.substr(0, static_cast<size_t>(own - name.c_str())) : name;
    if (currentExtension != nullptr)
      name = base + currentExtension;
    else if (own == nullptr)
      name = base;
  }
  // The comparison ignores case, so renaming "a.txt" to "A.TXT" returns S_OK and leaves the stored
  // name untouched.
  const bool same = current != nullptr && !name.empty() && lstrcmpiA(current, name.c_str()) == 0;
  if (same) return S_OK;
  // A rename leaves the item count as it was, so Name could not notice by itself that the kept
  // names are out of date.
  names_.clear();
  kqFree(item->name);
  return CopyText(name, &item->name) ? S_OK : S_FALSE;
}

HRESULT Contents::get_ItemCompression(LONG Index, StgCompress* pVal) {
  if (pVal == nullptr) return E_POINTER;
  Lock lock(mutex_);
  const StegoFileInfo* item = Item(Index);
  if (item == nullptr) return S_FALSE;
  *pVal = static_cast<StgCompress>(item->level);
  return S_OK;
}

HRESULT Contents::put_ItemCompression(LONG Index, StgCompress newVal) {
  Lock lock(mutex_);
  StegoFileInfo* item = Item(Index);
  if (item == nullptr) return S_FALSE;
  item->level = newVal;
  return S_OK;
}

HRESULT Contents::get_ItemUserData(LONG Index, VARIANT* pVal) {
  if (pVal == nullptr) return E_POINTER;
  Lock lock(mutex_);
  const StegoFileInfo* item = Item(Index);
  if (item == nullptr) return S_FALSE;
  VariantInit(pVal);
  return ByteVariant(item->userData, item->userData != nullptr ? item->userDataLength : 0, pVal)
             ? S_OK
             : E_OUTOFMEMORY;
}

HRESULT Contents::put_ItemUserData(LONG Index, VARIANT newVal) {
  const BYTE* data = nullptr;
  ULONG count = 0;
  Lock lock(mutex_);
  StegoFileInfo* item = Item(Index);
  if (item == nullptr || !ByteArray(newVal, &data, &count)) return S_FALSE;
  // The variant has been checked by now, so unusable input leaves the old data in place. From here
  // on a failure leaves the item with no user data, its pointer and length both cleared.
  kqFree(item->userData);
  item->userData = nullptr;
  item->userDataLength = 0;
  if (count == 0) return S_OK;
  void* copy = nullptr;
  // kqAlloc takes an int, so a larger count would turn negative in the cast.
  if (count > 0x7FFFFFFF || !kqAlloc(nullptr, static_cast<int>(count), &copy)) return S_FALSE;
  memcpy(copy, data, count);
  item->userData = copy;
  item->userDataLength = count;
  return S_OK;
}

HRESULT Contents::ResetContents(VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  Lock lock(mutex_);
  names_.clear();
  *lRetVal = Bool(kqStego_FreeFileHeader(&list_) != 0);
  return S_OK;
}

HRESULT Contents::GetFormatContents(LONG MaxSize, SAFEARRAY** pFormat) {
  if (pFormat == nullptr) return E_POINTER;
  *pFormat = nullptr;
  if (b_.kqStego_AddEmbedData == nullptr) return S_FALSE;
  Block stream;
  // FormatStream takes mutex_ itself, and std::mutex is not recursive, so this member must not
  // lock it first. A length of 0 still returns S_OK, with a null array.
  const DWORD length = FormatStream(MaxSize, &stream.p);
  if (length > 0) *pFormat = NewByteArray(stream.p, length);
  return S_OK;
}

DWORD Contents::FormatStream(LONG maxSize, BYTE** stream) {
  *stream = nullptr;
  Lock lock(mutex_);
  if (b_.kqStego_AddEmbedData == nullptr) return 0;
  const DWORD limit = static_cast<DWORD>(maxSize);
  DWORD length = b_.kqStego_AddEmbedData(&list_, limit, 0, stream, nullptr);
  // When the items give no stream under the limit, a second call without a list asks for a stream
  // with no items under the same limit. An empty list has nothing to drop, so it is not tried
  // twice.
  if (length == 0 && list_.count > 0) {
    kqFree(*stream);
    *stream = nullptr;
    length = b_.kqStego_AddEmbedData(nullptr, limit, 0, stream, nullptr);
  }
  // A failed call may have left a block behind. Freeing it here keeps the promise to the caller
  // that length 0 comes with a null pointer.
  if (length == 0 || static_cast<int>(length) < 0) {
    kqFree(*stream);
    *stream = nullptr;
    return 0;
  }
  return length;
}

HRESULT Contents::AddItem(StgContentsType Type, BSTR Data, BSTR Comment, BSTR ExtractFilename,
                          LONG* Index) {
  if (Index == nullptr) return E_POINTER;
  *Index = -1;
  std::string data, comment, name;
  if (ToAnsi(Data, &data) == Text::kBad || ToAnsi(Comment, &comment) == Text::kBad ||
      ToAnsi(ExtractFilename, &name) == Text::kBad)
    return S_FALSE;
  DWORD type;
  // The source borrows pointers into data, which must stay unchanged until kqStego_AddFileInfo
  // returns. The length given for a text leaves out the closing null: 3 for "abc".
  StegoItemSource source{};
  switch (Type) {
    case stgFile:
      type = STEGO_ITEM_FILE;
      source.fromFile = 1;
      source.path = data.c_str();
      break;
    case stgText:
    case stgShortcut:
      type = Type == stgText ? STEGO_ITEM_TEXT : STEGO_ITEM_SHORTCUT;
      source.length = static_cast<DWORD>(data.size());
      source.data = data.c_str();
      break;
    default:
      return S_FALSE;
  }
  Lock lock(mutex_);
  names_.clear();
  // Index -1 appends, which is why the new item's index is count - 1: when the list grows from 2
  // to 3 items, the caller gets 2.
  if (b_.kqStego_AddFileInfo == nullptr ||
      b_.kqStego_AddFileInfo(-1, stgCompress, name.empty() ? nullptr : name.c_str(), type,
                             comment.empty() ? nullptr : comment.c_str(), 0, nullptr, &source,
                             &list_) <= 0)
    return S_FALSE;
  *Index = list_.count - 1;
  return S_OK;
}

HRESULT Contents::DeleteItem(LONG Index, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  Lock lock(mutex_);
  names_.clear();
  // A negative index is turned away here. That and a failed deletion both return S_OK, so lRetVal,
  // not the HRESULT, tells the outcome.
  if (Index >= 0) *lRetVal = Bool(kqStego_DeleteFileInfo(Index, &list_) == 1);
  return S_OK;
}

HRESULT Contents::ReadEMBFile(BSTR strFilename, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  std::string name;
  if (ToAnsi(strFilename, &name) != Text::kText || b_.kqReadFile == nullptr) return S_FALSE;
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return S_FALSE;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  Block bytes;
  DWORD done = 0;
  // A nonzero high part means 4 GB or more, and the second test keeps the int cast for kqAlloc
  // from going negative. The outcome is gathered in one flag so that the file is closed either
  // way.
  const bool read = high == 0 && size <= 0x7FFFFFFF &&
                    kqAlloc(nullptr, static_cast<int>(size), &bytes.p) &&
                    b_.kqReadFile(file, bytes.p, size, &done, nullptr) == 1;
  CloseHandle(file);
  if (!read) return S_FALSE;
  // Taken after the disk read, so other threads can use the object while the file is being read.
  Lock lock(mutex_);
  *lRetVal = Bool(Parse(bytes.p, size) >= 1);
  return *lRetVal ? S_OK : S_FALSE;
}

HRESULT Contents::WriteEMBFile(BSTR strFilename, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  std::string name;
  if (ToAnsi(strFilename, &name) != Text::kText) return S_FALSE;
  Lock lock(mutex_);
  Block stream;
  const DWORD length = Write(&stream.p);
  // Checked before the file is touched, so a list that cannot be written leaves an existing file
  // alone.
  if (length == 0 || static_cast<int>(length) < 0) return S_FALSE;
  *lRetVal = Bool(PfReplaceFileContents(name.c_str(), stream.p, length, TRUE) != FALSE);
  return *lRetVal ? S_OK : S_FALSE;
}

HRESULT Contents::AddFormatContents(VARIANT FormatContents, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  const BYTE* data = nullptr;
  ULONG count = 0;
  if (!ByteArray(FormatContents, &data, &count)) return S_FALSE;
  *lRetVal = VARIANT_FALSE;
  Lock lock(mutex_);
  if (b_.kqStego_AddEmbedData == nullptr || b_.kqStego_GetFileHeader == nullptr) return S_FALSE;
  // The merge goes through bytes: the current items are written, the added ones are appended to
  // the same block, and the whole is parsed back as the new list. With no current items the block
  // starts out null and the length 0.
  Block joined;
  DWORD length = 0;
  if (list_.count > 0) {
    length = Write(&joined.p);
    if (length == 0 || static_cast<int>(length) < 0) return S_FALSE;
  }
  StegoFileHeader added{};
  // The input is parsed into a list of its own, so bytes that do not parse leave list_ as it was.
  if (b_.kqStego_GetFileHeader(data, count, &added) < 1) {
    kqStego_FreeFileHeader(&added);
    return S_FALSE;
  }
  if (added.count == 0) {
    *lRetVal = VARIANT_TRUE;
    return S_OK;
  }
  // The old length is the offset where the added items start, and the result covers both parts:
  // with 100 bytes present they are written from offset 100, and Parse then reads from the block's
  // beginning.
  length = b_.kqStego_AddEmbedData(&added, 0, length, &joined.p, nullptr);
  kqStego_FreeFileHeader(&added);
  if (length == 0 || static_cast<int>(length) < 0) return S_FALSE;
  *lRetVal = Bool(Parse(joined.p, length) >= 1);
  return *lRetVal ? S_OK : S_FALSE;
}

// The path and the name are joined without a separator, so strPath has to end in one: "C:\out\"
// and "a.txt" give "C:\out\a.txt".
HRESULT Contents::SaveItem(LONG Index, BSTR strPath, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  std::string path;
  if (ToAnsi(strPath, &path) == Text::kBad) return S_FALSE;
  Lock lock(mutex_);
  const StegoFileInfo* item = Item(Index);
  std::string name;
  if (item == nullptr || b_.kqStego_SaveDecodeData == nullptr || !Name(Index, &name))
    return S_FALSE;
  // The name is a bare file name (no folder part), so the target stays in the given folder.
  const std::string target = path + name;
  *lRetVal = Bool(
      b_.kqStego_SaveDecodeData(item->type, target.c_str(), item->dataLength, item->data) == 1);
  return *lRetVal ? S_OK : S_FALSE;
}

}  // namespace hidecom
