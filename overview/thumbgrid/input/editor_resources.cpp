// Resources of the in-place editor: the rename boxes' texts.
#include <windows.h>

namespace {

const PF_STRING_ENTRY kEditorStrings[] = {
    {10033, "ファイル名が未入力です。"},
    {10034, "ファイル名が大き過ぎます。"},
    {10115, "ファイル名の変更"},
};
PF_STRING_TABLE(kEditorStrings);

}  // namespace
