// The type library of hidecom: library attributes, both dual interfaces with every member,
// dispatch id, argument attribute, default and help text, the enumerations, the two classes,
// and the registration of both classes with the library.
#include <string.h>

#include "platform/typelib.h"
#include "server.h"

// {1E95C7A4-60B3-4F2D-B871-C4D2096E5A13}
const GUID LIBID_hidecomLib = {
    0x1E95C7A4, 0x60B3, 0x4F2D, {0xB8, 0x71, 0xC4, 0xD2, 0x09, 0x6E, 0x5A, 0x13}};
// {7C2E95A1-4B08-4F63-9D1E-3A5B8F0C2D47}
const IID IID_IStegano = {
    0x7C2E95A1, 0x4B08, 0x4F63, {0x9D, 0x1E, 0x3A, 0x5B, 0x8F, 0x0C, 0x2D, 0x47}};
// {E4A06B3D-91C7-4E25-B8F2-6D13C0A7945E}
const IID IID_ISteganoContents = {
    0xE4A06B3D, 0x91C7, 0x4E25, {0xB8, 0xF2, 0x6D, 0x13, 0xC0, 0xA7, 0x94, 0x5E}};
// {6A1D0C52-93E7-4B18-8C2F-5D7E01A94B36}
const CLSID CLSID_Stegano = {
    0x6A1D0C52, 0x93E7, 0x4B18, {0x8C, 0x2F, 0x5D, 0x7E, 0x01, 0xA9, 0x4B, 0x36}};
// {B83F4E07-2C61-4D9A-9E45-A07C3D12F8E9}
const CLSID CLSID_SteganoContents = {
    0xB83F4E07, 0x2C61, 0x4D9A, {0x9E, 0x45, 0xA0, 0x7C, 0x3D, 0x12, 0xF8, 0xE9}};

namespace hidecom {

namespace {

// These sets combine the standard PARAMFLAG bits: FIN is 0x1, FOUT 0x2, FRETVAL 0x8, FOPT 0x10 and
// FHASDEFAULT 0x20, so kOpt is 0x11, kDefault 0x31 and kRetval 0xA. Automation expects FHASDEFAULT
// to come together with FOPT, which is why kDefault carries both.
constexpr USHORT kIn = PARAMFLAG_FIN, kOpt = PARAMFLAG_FIN | PARAMFLAG_FOPT,
                 kDefault = PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT,
                 kRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
// A safe array of bytes (0x2000 | 0x11 = 0x2011). The tables use it just for return values; byte
// arrays passed in are declared VT_VARIANT, so a caller may also leave them out where the entry is
// optional.
constexpr VARTYPE kBytes = VT_ARRAY | VT_UI1;

constexpr PfDispParam In(const char* name, VARTYPE vt) { return {name, vt, kIn, 0, nullptr}; }
// Without FHASDEFAULT the two trailing slots, 0 and nullptr, announce nothing: the type library
// tells a caller that the argument may be omitted, but not what value replaces it.
constexpr PfDispParam Opt(const char* name, VARTYPE vt) { return {name, vt, kOpt, 0, nullptr}; }
// The default travels in the integer slot. VT_BOOL entries use it too: VARIANT_TRUE is -1, so
// OptInt("ParityCheck", VT_BOOL, VARIANT_TRUE) becomes {name, VT_BOOL, 0x31, -1, nullptr}. Passing
// 1 for true would break the VARIANT_BOOL convention.
constexpr PfDispParam OptInt(const char* name, VARTYPE vt, LONG value) {
  return {name, vt, kDefault, value, nullptr};
}
// A text default goes into the last slot and leaves the integer slot at 0, the reverse of OptInt.
constexpr PfDispParam OptText(const char* name) { return {name, VT_BSTR, kDefault, 0, ""}; }
// vt is the type of the value handed back, written without VT_BYREF. COM requires the return value
// to be the last parameter, so this entry closes each list that has one.
constexpr PfDispParam Ret(const char* name, VARTYPE vt) { return {name, vt, kRetval, 0, nullptr}; }
// The value assigned by a property put. It has no name and has to come last, after index arguments
// such as Index in kIndexPutText.
constexpr PfDispParam Put(VARTYPE vt) { return {nullptr, vt, kIn, 0, nullptr}; }

// Builds one dispatch row. N is deduced from the array, so the stored parameter count cannot drift
// from the list; it includes the return value, which makes kCapacity 4 for three inputs. Only a
// pointer to the list is kept, so p must have static lifetime, as the namespace-scope arrays here
// do. C++ has no zero-length arrays, so a member without any parameter entry cannot go through
// this template.
template <size_t N>
constexpr PfDispMember Member(const char* name, DISPID id, WORD kind, const PfDispParam (&p)[N],
                              const char* help, PfDispThunk call) {
  return {name, id, kind, static_cast<WORD>(N), p, help, call};
}

using pf::DispThunk;
constexpr WORD kGet = INVOKE_PROPERTYGET, kPutKind = INVOKE_PROPERTYPUT, kFunc = INVOKE_FUNC;

// ---- IStegano ----
constexpr PfDispParam kContentsOut[] = {Ret("pVal", VT_DISPATCH)};
// Shared by the getters of BitmapInfo, BitmapBits and, in the second interface, FormatContents.
// Editing a shared list changes the published signature of each member that names it; give a
// member its own list if only that one is to differ.
constexpr PfDispParam kVariantOut[] = {Ret("pVal", VT_VARIANT)};
constexpr PfDispParam kVariantPut[] = {Put(VT_VARIANT)};
// Both capacity members are property gets that take arguments, so a script reads them in the form
// obj.MaxEmbedSize(algo, bits, usePassword).
constexpr PfDispParam kCapacity[] = {In("Algo", VT_I4), In("MapBitsCount", VT_I4),
                                     In("UsePassword", VT_I4), Ret("pVal", VT_I4)};
// Used by both interfaces: for the image file methods of IStegano and the EMB file methods of
// ISteganoContents. The ReadEMBFile of IStegano needs kReadEmb instead, because it returns the
// bytes rather than a success flag.
constexpr PfDispParam kFileBool[] = {In("strFilename", VT_BSTR), Ret("lRetVal", VT_BOOL)};
// Entry order is the positional order callers use and has to agree with the parameters of
// IStegano::Embed. A call giving just Algo and MapBitsCount relies on the declared defaults: the
// default password text, stgSecurityIDEA and a true ParityCheck, while FormatContents is simply
// marked as omitted.
constexpr PfDispParam kEmbed[] = {In("Algo", VT_I4),
                                  In("MapBitsCount", VT_I4),
                                  OptText("strPassword"),
                                  OptInt("Security", VT_I4, stgSecurityIDEA),
                                  Opt("FormatContents", VT_VARIANT),
                                  OptInt("ParityCheck", VT_BOOL, VARIANT_TRUE),
                                  Ret("lRetVal", VT_BOOL)};
// VT_I4 despite sharing the name lRetVal with boolean results: the embedding states listed in
// kEmbeds are five, more than a VARIANT_BOOL could tell apart.
constexpr PfDispParam kIsEmbeded[] = {Ret("lRetVal", VT_I4)};
constexpr PfDispParam kExtract[] = {OptText("strPassword"), Opt("BitmapInfo", VT_VARIANT),
                                    Opt("BitmapBits", VT_VARIANT), Ret("lRetVal", VT_BOOL)};
// The window handle is passed as a 32-bit integer because automation has no handle type. Windows
// keeps the significant part of a handle within 32 bits, so nothing is lost in a 64-bit process;
// the default 0 is the null handle.
constexpr PfDispParam kEmbedUI[] = {OptInt("hwndParent", VT_I4, 0),
                                    OptInt("PasswordCheck", VT_BOOL, VARIANT_TRUE),
                                    Ret("lRetVal", VT_BOOL)};
constexpr PfDispParam kExtractUI[] = {OptInt("hwndParent", VT_I4, 0), OptText("strPassword"),
                                      Ret("lRetVal", VT_BOOL)};
constexpr PfDispParam kReadEmb[] = {In("strFilename", VT_BSTR), Ret("pFormatContents", kBytes)};
constexpr PfDispParam kWriteEmb[] = {In("strFilename", VT_BSTR), In("FormatContents", VT_VARIANT),
                                     Ret("lRetVal", VT_BOOL)};
// The file dialog methods return a BSTR where the methods taking a file name return a VT_BOOL, so
// callers cannot test both kinds of result in the same way.
constexpr PfDispParam kOpenUI[] = {OptInt("hwndParent", VT_I4, 0), Opt("strPath", VT_BSTR),
                                   Ret("pRetVal", VT_BSTR)};
constexpr PfDispParam kSaveUI[] = {OptInt("hwndParent", VT_I4, 0), Opt("strFilename", VT_BSTR),
                                   Ret("pRetVal", VT_BSTR)};
constexpr PfDispParam kCache[] = {In("strURL", VT_BSTR), Ret("lRetVal", VT_BOOL)};
// Algo and MapBitsCount are required although they follow two optional entries, so a positional
// caller must fill or explicitly skip the first two places. Unlike kLossy, this list has no
// ParityCheck.
constexpr PfDispParam kLossyUI[] = {OptInt("hwndParent", VT_I4, 0),
                                    Opt("strFilename", VT_BSTR),
                                    In("Algo", VT_I4),
                                    In("MapBitsCount", VT_I4),
                                    OptText("strPassword"),
                                    OptInt("Security", VT_I4, stgSecurityIDEA),
                                    Opt("FormatContents", VT_VARIANT),
                                    Ret("pRetVal", VT_BSTR)};
// The kEmbed list with strFilename put in front, so each position moves up by one: Security is at
// index 3 there and at index 4 here. A new option or changed default in one list usually has to be
// considered for the other.
constexpr PfDispParam kLossy[] = {In("strFilename", VT_BSTR),
                                  In("Algo", VT_I4),
                                  In("MapBitsCount", VT_I4),
                                  OptText("strPassword"),
                                  OptInt("Security", VT_I4, stgSecurityIDEA),
                                  Opt("FormatContents", VT_VARIANT),
                                  OptInt("ParityCheck", VT_BOOL, VARIANT_TRUE),
                                  Ret("lRetVal", VT_BOOL)};

// A readable and writable property takes two rows with the same name and id that differ in kind,
// as id 3 does for BitmapInfo; a call is resolved by id and kind together. That gives 22 rows for
// ids 1 to 20. Compiled clients may store the ids, so append new ones and never renumber or reuse.
// The id, kind, parameter list and thunk of a row describe one method and must change together.
const PfDispMember kSteganoMembers[] = {
    Member("EmbedContents", 1, kGet, kContentsOut, "透かしとして埋め込むﾃﾞｰﾀ。",
           DispThunk<&IStegano::get_EmbedContents>),
    Member("ExtractContents", 2, kGet, kContentsOut, "透かしから抽出したﾃﾞｰﾀ。",
           DispThunk<&IStegano::get_ExtractContents>),
    Member("BitmapInfo", 3, kGet, kVariantOut, "錯乱画像のBITMAPINFO(ﾊﾞｲﾄ配列)。",
           DispThunk<&IStegano::get_BitmapInfo>),
    Member("BitmapInfo", 3, kPutKind, kVariantPut, "錯乱画像のBITMAPINFO(ﾊﾞｲﾄ配列)。",
           DispThunk<&IStegano::put_BitmapInfo>),
    Member("BitmapBits", 4, kGet, kVariantOut, "錯乱画像のﾋﾞｯﾄﾏｯﾌﾟﾃﾞｰﾀ(ﾊﾞｲﾄ配列)。",
           DispThunk<&IStegano::get_BitmapBits>),
    Member("BitmapBits", 4, kPutKind, kVariantPut, "錯乱画像のﾋﾞｯﾄﾏｯﾌﾟﾃﾞｰﾀ(ﾊﾞｲﾄ配列)。",
           DispThunk<&IStegano::put_BitmapBits>),
    Member("MaxEmbedSize", 5, kGet, kCapacity,
           "錯乱画像にﾌﾙｶﾗｰで埋め込める最大透かしｻｲｽﾞ(ﾊﾞｲﾄ単位)を取得します。",
           DispThunk<&IStegano::get_MaxEmbedSize>),
    Member("ReadImageFile", 6, kFunc, kFileBool, "錯乱画像を画像ﾌｧｲﾙから読み込みます。",
           DispThunk<&IStegano::ReadImageFile>),
    Member("WriteImageFile", 7, kFunc, kFileBool, "錯乱画像を画像ﾌｧｲﾙに上書き保存します。",
           DispThunk<&IStegano::WriteImageFile>),
    Member("Embed", 8, kFunc, kEmbed,
           "錯乱画像に透かしを埋め込みます。FormatContents(ﾊﾞｲﾄ配列)が空の場合は、"
           "EmbedContentsﾌﾟﾛﾊﾟﾃｨから埋め込みます。",
           DispThunk<&IStegano::Embed>),
    Member("IsEmbeded", 9, kFunc, kIsEmbeded, "錯乱画像に透かしが埋め込まれているか検査します。",
           DispThunk<&IStegano::IsEmbeded>),
    Member("Extract", 10, kFunc, kExtract,
           "錯乱画像から透かしを抽出します。Contentsが空の場合は、抽出ﾃﾞｰﾀは、"
           "ExtractContentsﾌﾟﾛﾊﾟﾃｨに格納されます。",
           DispThunk<&IStegano::Extract>),
    Member("EmbedUI", 11, kFunc, kEmbedUI,
           "透かし埋め込みﾀﾞｲｱﾛｸﾞを出力します。ContentsEmbededが空の場合は、"
           "EmbedContentsﾌﾟﾛﾊﾟﾃｨから埋め込みます。",
           DispThunk<&IStegano::EmbedUI>),
    Member("ExtractUI", 12, kFunc, kExtractUI,
           "透かし抽出ﾀﾞｲｱﾛｸﾞを出力します。抽出ﾃﾞｰﾀは、ExtractContentsﾌﾟﾛﾊﾟﾃｨに格納されます。",
           DispThunk<&IStegano::ExtractUI>),
    Member("ReadEMBFile", 13, kFunc, kReadEmb, "EMBﾌｧｲﾙから整形ﾃﾞｰﾀ(ﾊﾞｲﾄ配列)に読み込みます。",
           DispThunk<&IStegano::ReadEMBFile>),
    Member("WriteEMBFile", 14, kFunc, kWriteEmb, "整形ﾃﾞｰﾀ(ﾊﾞｲﾄ配列)をEMBﾌｧｲﾙに上書き保存します。",
           DispThunk<&IStegano::WriteEMBFile>),
    Member("OpenImageFileUI", 15, kFunc, kOpenUI,
           "ﾌｧｲﾙｵｰﾌﾟﾝﾀﾞｲｱﾛｸﾞを出力して錯乱画像を読み込みます。",
           DispThunk<&IStegano::OpenImageFileUI>),
    Member("SaveImageFileUI", 16, kFunc, kSaveUI,
           "ﾌｧｲﾙ保存ﾀﾞｲｱﾛｸﾞを出力して錯乱画像をﾌｧｲﾙに上書き保存します。"
           "可逆圧縮のﾌｧｲﾙのみ可能です。",
           DispThunk<&IStegano::SaveImageFileUI>),
    Member("IE_ReadImageFromCache", 17, kFunc, kCache,
           "InternetExplorerのｷｬｯｼｭﾌｧｲﾙから錯乱画像を読み込みます。",
           DispThunk<&IStegano::IE_ReadImageFromCache>),
    Member("MaxEmbedSizeAsLossyImageFile", 18, kGet, kCapacity,
           "非可逆圧縮画像ﾌｧｲﾙに埋め込める最大透かしｻｲｽﾞ(ﾊﾞｲﾄ単位)を取得します。",
           DispThunk<&IStegano::get_MaxEmbedSizeAsLossyImageFile>),
    Member("EmbedLossyImageFileUI", 19, kFunc, kLossyUI,
           "非可逆圧縮画像のﾌｧｲﾙ保存ﾀﾞｲｱﾛｸﾞを出力してﾌｧｲﾙに上書き保存します。",
           DispThunk<&IStegano::EmbedLossyImageFileUI>),
    Member("EmbedLossyImageFile", 20, kFunc, kLossy,
           "非可逆圧縮画像ﾌｧｲﾙに透かしを埋め込んで上書き保存します。",
           DispThunk<&IStegano::EmbedLossyImageFile>),
};

// ---- ISteganoContents ----
constexpr PfDispParam kCount[] = {Ret("pVal", VT_I4)};
constexpr PfDispParam kIndexInt[] = {In("Index", VT_I4), Ret("pVal", VT_I4)};
constexpr PfDispParam kIndexBytes[] = {In("Index", VT_I4), Ret("pData", kBytes)};
constexpr PfDispParam kIndexText[] = {In("Index", VT_I4), Ret("pVal", VT_BSTR)};
constexpr PfDispParam kIndexVariant[] = {In("Index", VT_I4), Ret("pVal", VT_VARIANT)};
// Index comes first and the new value last, the order automation prescribes for an indexed
// property put. In script this is obj.ItemComment(0) = "text".
constexpr PfDispParam kIndexPutText[] = {In("Index", VT_I4), Put(VT_BSTR)};
constexpr PfDispParam kIndexPutInt[] = {In("Index", VT_I4), Put(VT_I4)};
constexpr PfDispParam kIndexPutVariant[] = {In("Index", VT_I4), Put(VT_VARIANT)};
constexpr PfDispParam kBool[] = {Ret("lRetVal", VT_BOOL)};
constexpr PfDispParam kMaxSize[] = {In("MaxSize", VT_I4), Ret("pFormat", kBytes)};
// Unlike the neighbouring methods, this one returns a number called Index instead of a success
// flag, so a result of 0 must not be read as a boolean false.
constexpr PfDispParam kAddItem[] = {In("Type", VT_I4), In("Data", VT_BSTR), OptText("Comment"),
                                    OptText("ExtractFilename"), Ret("Index", VT_I4)};
constexpr PfDispParam kIndexBool[] = {In("Index", VT_I4), Ret("lRetVal", VT_BOOL)};
constexpr PfDispParam kAddFormat[] = {In("FormatContents", VT_VARIANT), Ret("lRetVal", VT_BOOL)};
constexpr PfDispParam kSaveItem[] = {In("Index", VT_I4), In("strPath", VT_BSTR),
                                     Ret("lRetVal", VT_BOOL)};

// Same layout as the IStegano rows: 21 rows for ids 1 to 16, as FormatContents and four Item
// properties have both a get and a put. ItemCount, ItemType and ItemData have just a get row, so
// an assignment to them has no member to reach. Ids are counted per interface, so 13 is
// ReadEMBFile in both, but with different parameter lists.
const PfDispMember kContentsMembers[] = {
    Member("FormatContents", 1, kGet, kVariantOut, "整形されたﾃﾞｰﾀ(ﾊﾞｲﾄ配列)。",
           DispThunk<&ISteganoContents::get_FormatContents>),
    Member("FormatContents", 1, kPutKind, kVariantPut, "整形されたﾃﾞｰﾀ(ﾊﾞｲﾄ配列)。",
           DispThunk<&ISteganoContents::put_FormatContents>),
    Member("ItemCount", 2, kGet, kCount, "ﾃﾞｰﾀ数。", DispThunk<&ISteganoContents::get_ItemCount>),
    Member("ItemType", 3, kGet, kIndexInt, "ﾃﾞｰﾀのﾀｲﾌﾟ。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::get_ItemType>),
    Member("ItemData", 4, kGet, kIndexBytes, "ﾃﾞｰﾀ(ﾊﾞｲﾄ配列)。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::get_ItemData>),
    Member("ItemComment", 5, kGet, kIndexText, "ﾃﾞｰﾀのｺﾒﾝﾄ。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::get_ItemComment>),
    Member("ItemComment", 5, kPutKind, kIndexPutText, "ﾃﾞｰﾀのｺﾒﾝﾄ。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::put_ItemComment>),
    Member("ItemFilename", 6, kGet, kIndexText, "ﾃﾞｰﾀの抽出時のﾌｧｲﾙ名。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::get_ItemFilename>),
    Member("ItemFilename", 6, kPutKind, kIndexPutText,
           "ﾃﾞｰﾀの抽出時のﾌｧｲﾙ名。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::put_ItemFilename>),
    Member("ItemCompression", 7, kGet, kIndexInt, "ﾃﾞｰﾀの圧縮ｵﾌﾟｼｮﾝ。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::get_ItemCompression>),
    Member("ItemCompression", 7, kPutKind, kIndexPutInt, "ﾃﾞｰﾀの圧縮ｵﾌﾟｼｮﾝ。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::put_ItemCompression>),
    Member("ItemUserData", 8, kGet, kIndexVariant,
           "ﾃﾞｰﾀのﾕｰｻﾞｰ拡張情報(ﾊﾞｲﾄ配列)。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::get_ItemUserData>),
    Member("ItemUserData", 8, kPutKind, kIndexPutVariant,
           "ﾃﾞｰﾀのﾕｰｻﾞｰ拡張情報(ﾊﾞｲﾄ配列)。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::put_ItemUserData>),
    Member("ResetContents", 9, kFunc, kBool, "全ﾃﾞｰﾀをﾘｾｯﾄ(ｸﾘｱ)します。",
           DispThunk<&ISteganoContents::ResetContents>),
    Member(
        "GetFormatContents", 10, kFunc, kMaxSize,
        "指定したﾊﾞｲﾄ数に収まる最大ｻｲｽﾞの整形ﾃﾞｰﾀを返します。MaxSize=0の場合は全ﾃﾞｰﾀが返ります。",
        DispThunk<&ISteganoContents::GetFormatContents>),
    Member("AddItem", 11, kFunc, kAddItem, "ﾃﾞｰﾀを追加します。",
           DispThunk<&ISteganoContents::AddItem>),
    Member("DeleteItem", 12, kFunc, kIndexBool, "ﾃﾞｰﾀを削除します。(Index=0～ItemCount-1)",
           DispThunk<&ISteganoContents::DeleteItem>),
    Member("ReadEMBFile", 13, kFunc, kFileBool, "EMBﾌｧｲﾙを読み込んでﾃﾞｰﾀを上書きします。",
           DispThunk<&ISteganoContents::ReadEMBFile>),
    Member("WriteEMBFile", 14, kFunc, kFileBool, "ﾃﾞｰﾀをEMBﾌｧｲﾙに上書き保存します。",
           DispThunk<&ISteganoContents::WriteEMBFile>),
    Member("AddFormatContents", 15, kFunc, kAddFormat,
           "整形されたﾃﾞｰﾀ(ﾊﾞｲﾄ配列)からﾃﾞｰﾀを追加します。",
           DispThunk<&ISteganoContents::AddFormatContents>),
    Member("SaveItem", 16, kFunc, kSaveItem,
           "ﾃﾞｰﾀをﾌｧｲﾙに上書き保存します。(Index=0～ItemCount-1) "
           "指定ﾊﾟｽにItemFilenameﾌﾟﾛﾊﾟﾃｨのﾌｧｲﾙ名で作成されます。",
           DispThunk<&ISteganoContents::SaveItem>),
};

// Only the addresses are taken, so a declaration is enough and the two descriptors can be defined
// further down. The length of this array is repeated by hand in kLibrary.
const PfDispInterface* const kInterfaces[] = {&kSteganoInterface, &kContentsInterface};

// ---- enumerations ----
// A library holds a name once whatever its case: the constants stgCompress and stgEmbed are
// kept with the letters of their enumerations' names (scripts ignore case).
const PfDispConstant kContentsTypes[] = {{"stgFile", stgFile, "ﾌｧｲﾙ"},
                                         {"stgText", stgText, "ﾃｷｽﾄ"},
                                         {"stgShortcut", stgShortcut, "ｼｮｰﾄｶｯﾄ"}};
const PfDispConstant kCompressions[] = {
    {"stgCompressNone", stgCompressNone, "無圧縮"},
    {"stgCompressSpeedy", stgCompressSpeedy, "圧縮(速度優先)"},
    {"StgCompress", stgCompress, "圧縮(ﾃﾞﾌｫﾙﾄ)"},
    {"stgCompressEffecient", stgCompressEffecient, "圧縮(効率優先)"}};
// The numbers come from the constants that the C++ code uses, not from literals, so the published
// enumeration follows a changed constant by itself. A newly added constant still needs its own row
// here.
const PfDispConstant kAlgorithms[] = {{"stgRgbAuto", stgRgbAuto, "RGBｶﾗｰ自動(24ﾋﾞｯﾄ)"},
                                      {"stgRgbLsb", stgRgbLsb, "RGBｶﾗｰLSB(24ﾋﾞｯﾄ)"},
                                      {"stgRgbConjyu", stgRgbConjyu, "RGBｶﾗｰｺﾝｼﾞｭｹｰﾄ(24ﾋﾞｯﾄ)"},
                                      {"stgIndex4", stgIndex4, "ｲﾝﾃﾞｯｸｽｶﾗｰ(4ﾋﾞｯﾄ)"},
                                      {"stgIndex8", stgIndex8, "ｲﾝﾃﾞｯｸｽｶﾗｰ(8ﾋﾞｯﾄ)"}};
const PfDispConstant kPasswords[] = {{"stgPasswordNone", stgPasswordNone, "ﾊﾟｽﾜｰﾄﾞ無し"},
                                     {"stgPasswordMD5", stgPasswordMD5, "ﾊﾟｽﾜｰﾄﾞ有り"}};
const PfDispConstant kSecurities[] = {{"stgSecurityNone", stgSecurityNone, "暗号化しない"},
                                      {"stgSecurityIDEA", stgSecurityIDEA, "IDAEで暗号化"},
                                      {"stgSecurityCAST", stgSecurityCAST, "CAST128で暗号化"}};
// The last four states pair two questions: whether a password was used and whether the version
// differs. A test for a password therefore has to check both stgEmbedPassword and
// stgEmbedPasswordNotVersion.
const PfDispConstant kEmbeds[] = {
    {"stgEmbedNone", stgEmbedNone, "埋め込まれていない"},
    {"StgEmbed", stgEmbed, "埋め込まれている(ﾊﾟｽﾜｰﾄﾞ無し)"},
    {"stgEmbedPassword", stgEmbedPassword, "埋め込まれている(ﾊﾟｽﾜｰﾄﾞ有り)"},
    {"stgEmbedNotVersion", stgEmbedNotVersion, "ﾊﾞｰｼﾞｮﾝ違い(ﾊﾟｽﾜｰﾄﾞ無し)"},
    {"stgEmbedPasswordNotVersion", stgEmbedPasswordNotVersion, "ﾊﾞｰｼﾞｮﾝ違い(ﾊﾟｽﾜｰﾄﾞ有り)"}};

// Takes the number of constants from the array, as Member does for parameters; kAlgorithms yields
// 5. The constants array is referenced, not copied, and so has to outlive the descriptor.
template <size_t N>
constexpr PfDispEnum Enum(const char* name, const PfDispConstant (&constants)[N]) {
  return {name, nullptr, static_cast<UINT>(N), constants};
}
// This list is not reachable from kLibrary. LibraryTypeInfo hands it over separately, so a new
// enumeration has to be added here to appear in the library built there.
const PfDispEnum kEnums[] = {
    Enum("StgContentsType", kContentsTypes), Enum("StgCompress", kCompressions),
    Enum("StgAlgorithm", kAlgorithms),       Enum("StgPassword", kPasswords),
    Enum("StgSecurity", kSecurities),        Enum("StgEmbed", kEmbeds)};

// ---- classes: both creatable, each with its interface as the default and only one ----
const PfDispInterface* const kSteganoImplemented[] = {&kSteganoInterface};
const PfDispInterface* const kContentsImplemented[] = {&kContentsInterface};
// The 1 in each row is the length of the interface array named after it and must be raised by hand
// if a class gains an interface. TYPEFLAG_FCANCREATE tells clients that the class can be created
// directly, for example with CreateObject.
const PfDispClass kClasses[] = {
    {"Stegano", &CLSID_Stegano, "Stegano Class", TYPEFLAG_FCANCREATE, 1, kSteganoImplemented},
    {"SteganoContents", &CLSID_SteganoContents, "SteganoContents Class", TYPEFLAG_FCANCREATE, 1,
     kContentsImplemented}};

// The 2 counts the entries of kInterfaces. It is a literal, so a third interface stays out of the
// library until this number is raised as well.
const PfDispTypeLib kLibrary = {
    "hidecomLib", &LIBID_hidecomLib, 1, 0, 0x409, "hidecomLib(ｶｸﾚﾝﾎﾞ 1.0 ﾀｲﾌﾟ ﾗｲﾌﾞﾗﾘ)", 2,
    kInterfaces};

// The registration scripts of both classes (the registrar's text form).
constexpr char kSteganoScript[] =
    "HKCR {\n"
    "  hidecom.Stegano.1 = s 'Stegano Class' {\n"
    "    CLSID = s '{6A1D0C52-93E7-4B18-8C2F-5D7E01A94B36}'\n"
    "  }\n"
    "  hidecom.Stegano = s 'Stegano Class' {\n"
    "    CLSID = s '{6A1D0C52-93E7-4B18-8C2F-5D7E01A94B36}'\n"
    "    CurVer = s 'hidecom.Stegano.1'\n"
    "  }\n"
    "  NoRemove CLSID {\n"
    "    ForceRemove {6A1D0C52-93E7-4B18-8C2F-5D7E01A94B36} = s 'Stegano Class' {\n"
    "      ProgID = s 'hidecom.Stegano.1'\n"
    "      VersionIndependentProgID = s 'hidecom.Stegano'\n"
    "      ForceRemove Programmable\n"
    "      InprocServer32 = s '%MODULE%'\n"
    "      TypeLib = s '{1E95C7A4-60B3-4F2D-B871-C4D2096E5A13}'\n"
    "    }\n"
    "  }\n"
    "}\n";
// NoRemove keeps the shared CLSID key when unregistering; without it the script would cover the
// registrations of every class on the machine. ForceRemove clears the class's own key before
// writing it again. The class id is spelled as text and must match CLSID_SteganoContents. Unlike
// the Stegano script, this one sets ThreadingModel to 'both', so COM creates the object in the
// caller's apartment, which may be multithreaded. A class registered without that value is created
// in the main single-threaded apartment.
constexpr char kContentsScript[] =
    "HKCR {\n"
    "  hidecom.SteganoContents.1 = s 'SteganoContents \\xff\\xff\\xff' {\n"
    "    CLSID = s '{B83F4E07-2C61-4D9A-9E45-A07C3D12F8E9}'\n"
    "  }\n"
    "  hidecom.SteganoContents = s 'SteganoContents \\xff\\xff\\xff' {\n"
    "    CLSID = s '{B83F4E07-2C61-4D9A-9E45-A07C3D12F8E9}'\n"
    "  }\n"
    "  NoRemove CLSID {\n"
    "    ForceRemove {B83F4E07-2C61-4D9A-9E45-A07C3D12F8E9} = s 'SteganoContents \\xff\\xff\\xff' "
    "{\n"
    "      ProgID = s 'hidecom.SteganoContents.1'\n"
    "      VersionIndependentProgID = s 'hidecom.SteganoContents'\n"
    "      InprocServer32 = s '%MODULE%' {\n"
    "        val ThreadingModel = s 'both'\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

// Adds or removes both classes and the type library, depending on add. A failing step does not
// stop the later ones, so unregistering removes as much as it can, and the first failure is the
// one returned.
HRESULT Register(BOOL add) {
  char module[MAX_PATH] = {};
  // The address of this very function identifies the module that contains it. A null module handle
  // would give the path of the host program, such as regsvr32, and that path would end up in
  // InprocServer32.
  const DWORD n = GetModuleFileNameA(PfModuleFromAddress(reinterpret_cast<const void*>(&Register)),
                                     module, sizeof module);
  // GetModuleFileNameA returns 0 on failure and the buffer size when the path is cut off. With
  // MAX_PATH at 260, a path of 259 characters passes and a longer one returns 260 and stops here,
  // before any registry change. The check applies to unregistering too.
  if (n == 0 || n >= sizeof module) return SELFREG_E_CLASS;
  // Supplies the text for %MODULE% in the scripts; the pair of null pointers ends the list.
  const PfRegistrarReplacement replacements[] = {{"MODULE", module}, {nullptr, nullptr}};
  HRESULT hr = S_OK;
  for (const char* script : {kSteganoScript, kContentsScript}) {
    const HRESULT one = PfRegistrarRunScript(script, replacements, add);
    // Keeps the earliest error: if the first script fails and the second succeeds, or fails
    // differently, hr still holds the first result.
    if (FAILED(one) && SUCCEEDED(hr)) hr = one;
  }
  // Runs even if a script failed. Registering stores the module path as the library's location,
  // while removal needs only the library description.
  const HRESULT lib =
      add ? PfRegisterDispTypeLib(&kLibrary, module) : PfUnRegisterDispTypeLib(&kLibrary);
  // The library's own error code is replaced by the self-registration code for type libraries, and
  // is reported only if both scripts succeeded.
  if (FAILED(lib) && SUCCEEDED(hr)) hr = SELFREG_E_TYPELIB;
  return hr;
}

}  // namespace

// The count is computed from the array and is a number of rows, not of distinct names: 22 here,
// because BitmapInfo and BitmapBits each have two. This has to stand where the member array is
// visible, since sizeof needs its full type.
const PfDispInterface kSteganoInterface = {
    "IStegano", &IID_IStegano, "IStegano Interface",
    static_cast<UINT>(sizeof kSteganoMembers / sizeof kSteganoMembers[0]), kSteganoMembers};
const PfDispInterface kContentsInterface = {
    "ISteganoContents", &IID_ISteganoContents, "ISteganoContents Interface",
    static_cast<UINT>(sizeof kContentsMembers / sizeof kContentsMembers[0]), kContentsMembers};

// Builds the library from the tables on each call, without looking up the registered one, and then
// picks the description whose GUID is iid. An iid that the library does not hold gives the error
// of GetTypeInfoOfGuid. On success the caller owns one reference in *info and must release it.
// Nothing is cached here, so a frequent caller should keep the result.
HRESULT LibraryTypeInfo(const IID& iid, ITypeInfo** info) {
  ITypeLib* lib = nullptr;
  HRESULT hr =
      PfCreateDispTypeLib(&kLibrary, static_cast<UINT>(sizeof kEnums / sizeof kEnums[0]), kEnums,
                          static_cast<UINT>(sizeof kClasses / sizeof kClasses[0]), kClasses, &lib);
  // On this path *info is not written, so the caller must check the result before using the
  // pointer.
  if (FAILED(hr)) return hr;
  hr = lib->GetTypeInfoOfGuid(iid, info);
  // Drops this function's reference whether or not the lookup worked. The returned ITypeInfo
  // carries its own reference and stays valid under COM's counting rules.
  lib->Release();
  return hr;
}

}  // namespace hidecom

// The try covers the whole function body, and PF_BOUNDARY supplies the handler that this form
// requires. Callers such as regsvr32 reach the export through a plain C interface, where a C++
// exception must not escape.
PF_EXTERN_C PF_API HRESULT DllRegisterServer(void) try { return hidecom::Register(TRUE); }
PF_BOUNDARY(SELFREG_E_CLASS)

PF_EXTERN_C PF_API HRESULT DllUnregisterServer(void) try { return hidecom::Register(FALSE); }
PF_BOUNDARY(SELFREG_E_CLASS)
